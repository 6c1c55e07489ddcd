/*
 * Receives JSON requests from the page, checks origin, token and id, and routes them to the invoke
 * or plugin handler with a Reply that carries the answer back. An answer goes through the page's
 * own reply channel when there is one; otherwise it joins a queue it shares with emitted events.
 * Queued items are joined into batches of about kBatchBytes, and only one batch is posted at a
 * time. send_batch hands a batch to the page, batch_done releases its bytes, wakes producers in
 * wait_for_room and schedules the next batch, and close stops delivery.
 */
#include "app/bridge.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace nodara::host {
namespace {

// ensure_ascii is on and invalid UTF-8 is replaced, so the literal is plain ASCII and dumping
// never throws on bad bytes, for example in a child's output.
std::string js_literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }


}  // namespace

std::string origin_of(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return {};
  auto end = url.find_first_of("/?#", sep + 3);
  std::string origin(url.substr(0, end));
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return origin;
}

Bridge::Bridge(DesktopPlatform& platform, std::vector<std::string> allowed_origins, std::string token,
               BridgeRoutes routes)
    : platform_(platform), allowed_origins_(std::move(allowed_origins)), token_(std::move(token)),
      routes_(std::move(routes)) {}

bool origin_listed(std::string_view page_url, const std::vector<std::string>& origins) {
  const std::string origin = origin_of(page_url);
  // An empty origin never matches, even when the list holds an empty string.
  return !origin.empty() && std::find(origins.begin(), origins.end(), origin) != origins.end();
}

bool Bridge::origin_allowed(std::string_view page_url) const { return origin_listed(page_url, allowed_origins_); }

void Bridge::on_message(const std::string& text, const std::string& page_url, PageResponder respond) {
  // A refused message still settles the sender's promise when the channel can answer it;
  // the answer goes to the sending frame only and carries nothing but the refusal.
  auto refuse = [&respond](const char* why) {
    std::fprintf(stderr, "nodara: refused a bridge message: %s\n", why);
    if (respond) respond(std::string("[false,\"refused: ") + why + "\"]");
  };
  // The origin is checked before parsing and the token before the id, so a message from another
  // page or without the token never reaches the routes.
  if (!origin_allowed(page_url)) return refuse("the page is not the embedded interface");
  // With exceptions off, bad JSON yields a discarded value instead of throwing.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return refuse("malformed JSON or not an object");
  auto token = message.find("token");
  if (token == message.end() || !token->is_string() || token->get_ref<const std::string&>() != token_)
    return refuse("missing or wrong token");
  auto id_it = message.find("id");
  // Zero is refused as an id; the start script numbers its requests from 1.
  if (id_it == message.end() || !id_it->is_number_unsigned() || id_it->get<uint64_t>() == 0)
    return refuse("no request id");
  // From here on every failure is answered through reply, so the page's promise for this id
  // settles.
  Reply reply = reply_for(id_it->get<uint64_t>(), std::move(respond));

  auto text_field = [&](const char* key) -> const std::string* {
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* kind = text_field("kind");
  if (!kind) return reply(false, "invalid message: 'kind' must be \"invoke\" or \"plugin\"");

  // A missing or null 'args' becomes an empty object; any other value that is not an object is
  // refused below.
  Json args = message.contains("args") ? message["args"] : Json::object();
  if (args.is_null()) args = Json::object();

  // Only exceptions thrown while a route is being called turn into an error answer; a route that
  // finishes later must call reply itself.
  try {
    if (*kind == "invoke") {
      const std::string* command = text_field("command");
      if (!command) return reply(false, "invalid message: 'command' must be a string");
      if (!args.is_object()) return reply(false, "invalid arguments for command '" + *command + "': expected an object");
      routes_.invoke(*command, args, std::move(reply));
    } else if (*kind == "plugin") {
      const std::string* plugin = text_field("plugin");
      const std::string* operation = text_field("operation");
      if (!plugin || !operation) return reply(false, "invalid message: 'plugin' and 'operation' must be strings");
      if (!args.is_object())
        return reply(false, "invalid arguments for " + *plugin + "." + *operation + ": expected an object");
      routes_.plugin(*plugin, *operation, args, std::move(reply));
    } else {
      reply(false, "invalid message: 'kind' must be \"invoke\" or \"plugin\"");
    }
  } catch (const std::exception& error) {
    reply(false, std::string("internal error: ") + error.what());
  }
}

// The responder path posts its answer to the main thread, and the queued path goes through
// deliver, which any thread may use. exchange clears first_answer_pending_ atomically, so the hook
// is posted once even when two answers race.
Reply Bridge::reply_for(uint64_t id, PageResponder respond) {
  return [this, id, respond = std::move(respond)](bool ok, Json value) {
    if (respond) {
      // The page's own reply channel: "[ok, value]", parsed by the start script.
      std::string answer = std::string(ok ? "[true," : "[false,") + js_literal(value) + "]";
      platform_.post_to_main([respond, answer = std::move(answer)] { respond(answer); });
    } else {
      deliver("[\"answer\"," + std::to_string(id) + "," + (ok ? "true," : "false,") + js_literal(value) + "]");
    }
    if (first_answer_pending_.exchange(false)) platform_.post_to_main([this] { first_answer_hook_(); });
  };
}

void Bridge::emit(const std::string& event, const Json& payload) {
  deliver("[\"emit\"," + js_literal(event) + "," + js_literal(payload) + "]");
}

void Bridge::deliver(std::string item) {
  {
    std::lock_guard lock(pending_mutex_);
    if (closed_) return;
    // Bytes count from the moment an item is queued, so wait_for_room also sees output that is not
    // batched yet.
    backlog_bytes_ += item.size();
    pending_.push_back(std::move(item));
    if (sending_) return;  // the batch on its way is followed by one that takes this item too
    sending_ = true;
  }
  post_pending();
}

void Bridge::post_pending() {
  platform_.post_to_main([this] { send_batch(); });
}

void Bridge::send_batch() {
  std::string batch = "[";
  {
    std::lock_guard lock(pending_mutex_);
    if (pending_.empty()) {
      sending_ = false;
      return;
    }
    // The first item always goes in, even when it alone exceeds kBatchBytes, so one oversized item
    // cannot stall the queue; later items join only while the batch stays under the limit.
    while (!pending_.empty() && (batch.size() == 1 || batch.size() + pending_.front().size() < kBatchBytes)) {
      if (batch.size() > 1) batch += ',';
      batch += pending_.front();
      backlog_bytes_ -= pending_.front().size();
      pending_.pop_front();
    }
    batch += ']';
    // Item sizes were subtracted above and the whole batch added back: items of 10 and 20 bytes
    // make "[", 10, ",", 20, "]" = 33 bytes, which batch_done later subtracts.
    backlog_bytes_ += batch.size();  // counted as in flight until the page has run it
  }
  // Answers and events are for the embedded interface only, never for a page it navigated to.
  const std::string url = platform_.page_url();
  // A batch kept from another page is dropped but still goes through batch_done, so its bytes are
  // released and the next batch is scheduled.
  if (!origin_allowed(url)) {
    std::fprintf(stderr, "nodara: kept an answer or event from a page outside the interface (%s)\n",
                 origin_of(url).c_str());
    return batch_done(batch.size());
  }
  const std::size_t bytes = batch.size();
  // The next batch is posted only when the page reports that it has run this one.
  platform_.deliver_to_page(batch, [this, bytes] { batch_done(bytes); });
}

void Bridge::batch_done(std::size_t bytes) {
  {
    std::lock_guard lock(pending_mutex_);
    backlog_bytes_ -= bytes;
  }
  room_.notify_all();
  // Through the loop rather than at once: input and frames waiting there go first.
  post_pending();
}

void Bridge::wait_for_room() {
  std::unique_lock lock(pending_mutex_);
  // closed_ lets a waiting producer return even while the backlog is over the limit.
  room_.wait(lock, [this] { return closed_ || backlog_bytes_ <= kBacklogBytes; });
}

void Bridge::close() {
  {
    std::lock_guard lock(pending_mutex_);
    // After this, deliver drops every new item, and queued items are discarded here.
    closed_ = true;
    pending_.clear();
  }
  room_.notify_all();
}

}  // namespace nodara::host
