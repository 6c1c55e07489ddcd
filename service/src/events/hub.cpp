/*
 * Stores each published event, then sends one shared SSE frame to the local sinks whose
 * subscription matches the event's audience. Without database fan-out, publish dispatches at once;
 * with it, deliveries arrive through dispatchStored and catchUp, and a bounded record of recent
 * ids drops the second copy of an event. Subscriptions hold only weak sink pointers under mu_, and
 * sinks are gathered under that lock but written to after it is released.
 */
#include "events/hub.hpp"

#include <vector>

namespace nodara::svc {

// Builds one frame: an id line, an event line when named, then one data line per line of data.
// Example: id 7, name "x", data "a\r\nb" gives "id: 7\nevent: x\ndata: a\ndata: b\n\n"; empty data
// still gives one "data: " line.
std::string Hub::frame(const Event& e) {
  std::string out = "id: " + std::to_string(e.id) + "\n";
  if (!e.name.empty()) out += "event: " + e.name + "\n";
  // Every line of the data goes on its own data: line; the client joins them with "\n".
  std::size_t start = 0;
  for (;;) {
    auto nl = e.data.find('\n', start);
    std::string line = e.data.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Drops the carriage return of CRLF data so the client does not keep a stray \r at the end of
    // each line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += "data: " + line + "\n";
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // The blank line ends the event for the client.
  out += "\n";
  return out;
}

std::int64_t Hub::publish(const std::string& name, const std::string& data, const Audience& to) {
  Event e = Event::make(name, data, to);
  // The event is stored first so it has its id and can be replayed later; with database fan-out
  // this call sends nothing itself.
  e.id = repo_.append(e);
  if (!viaDatabase_) dispatch(e);
  return e.id;
}

void Hub::dispatchStored(std::int64_t id) {
  // An id no longer in the repository is skipped without error.
  if (auto e = repo_.byId(id)) dispatch(*e);
}

void Hub::catchUp() {
  auto from = lastDispatched_.load();
  // Every audience: the streams open here missed these events while the channel was down.
  for (;;) {
    // Reads pages of 1000 events after the last dispatched id; a short page is the last. Example:
    // 2500 missed events are read as 1000, 1000 and 500, each page starting after the previous
    // page's last id.
    auto batch = repo_.allAfter(from, 1000);
    for (const auto& e : batch) dispatch(e);
    if (batch.size() < 1000) break;
    from = batch.back().id;
  }
}

void Hub::dispatch(const Event& e) {
  if (viaDatabase_) {
    std::lock_guard lock(sentMu_);
    // A second copy of an id is dropped here; only the 4096 most recently seen ids are remembered,
    // the oldest forgotten first.
    if (!sent_.insert(e.id).second) return;
    sentOrder_.push_back(e.id);
    if (sentOrder_.size() > 4096) {
      sent_.erase(sentOrder_.front());
      sentOrder_.pop_front();
    }
  }
  auto prev = lastDispatched_.load();
  // Raises lastDispatched_ only when e.id is larger, so concurrent dispatches never lower it; a
  // failed compare_exchange_weak reloads prev and the test runs again.
  while (e.id > prev && !lastDispatched_.compare_exchange_weak(prev, e.id)) {
  }
  std::vector<std::shared_ptr<StreamSink>> sinks;
  {
    std::lock_guard lock(mu_);
    // An audience is either Event::kRecipients, meaning the event's own recipient list, or one
    // user id; no audience means every stream, anonymous ones included. Streams whose sink is
    // already gone are skipped.
    if (e.audience) {
      auto addUser = [&](const std::string& userId) {
        auto it = byUser_.find(userId);
        if (it != byUser_.end())
          for (auto& [id, w] : it->second)
            if (auto s = w.lock()) sinks.push_back(std::move(s));
      };
      if (*e.audience == Event::kRecipients) {
        for (const auto& u : e.recipients) addUser(u);
      } else {
        addUser(*e.audience);
      }
    } else {
      sinks = liveSinksLocked();
    }
  }
  // The frame is built once and shared by every sink; sinks are called after mu_ is released.
  send(sinks, e.id, std::make_shared<const std::string>(frame(e)));
}

void Hub::send(const std::vector<std::shared_ptr<StreamSink>>& sinks, std::int64_t id,
               const std::shared_ptr<const std::string>& frame) {
  for (const auto& s : sinks) s->deliver(id, frame);
}

// A signed-in user's stream is indexed in byUser_ as well as subs_, under the same id; an
// anonymous one is only in subs_. Ids start at 1, so the 0 answered on refusal never names a
// subscription.
std::uint64_t Hub::subscribe(const std::optional<std::string>& userId, std::weak_ptr<StreamSink> sink, int maxPerUser) {
  std::lock_guard lock(mu_);
  if (userId) {
    auto& mine = byUser_[*userId];
    if (static_cast<int>(mine.size()) >= maxPerUser) return 0;
    mine.emplace(nextId_, sink);
  }
  subs_.emplace(nextId_, Sub{userId, std::move(sink)});
  return nextId_++;
}

void Hub::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = subs_.find(id);
  // Unknown ids, such as 0 from a refused subscription, are ignored.
  if (it == subs_.end()) return;
  if (it->second.userId) {
    auto u = byUser_.find(*it->second.userId);
    if (u != byUser_.end()) {
      u->second.erase(id);
      // An emptied user entry is removed so byUser_ holds only users with open streams.
      if (u->second.empty()) byUser_.erase(u);
    }
  }
  subs_.erase(it);
}

void Hub::keepAlive() {
  // Sent with id 0, which sinks take as a comment rather than an event.
  static const auto comment = std::make_shared<const std::string>(": keep-alive\n\n");
  std::vector<std::shared_ptr<StreamSink>> sinks;
  {
    std::lock_guard lock(mu_);
    sinks = liveSinksLocked();
  }
  send(sinks, 0, comment);
}

void Hub::closeAll() {
  std::vector<std::shared_ptr<StreamSink>> sinks;
  {
    std::lock_guard lock(mu_);
    sinks = liveSinksLocked();
  }
  for (auto& s : sinks) s->close();
}

// Sinks already destroyed are skipped.
std::vector<std::shared_ptr<StreamSink>> Hub::liveSinksLocked() const {
  std::vector<std::shared_ptr<StreamSink>> sinks;
  sinks.reserve(subs_.size());
  for (const auto& [id, sub] : subs_)
    if (auto s = sub.sink.lock()) sinks.push_back(std::move(s));
  return sinks;
}

std::size_t Hub::size() {
  std::lock_guard lock(mu_);
  return subs_.size();
}

}  // namespace nodara::svc
