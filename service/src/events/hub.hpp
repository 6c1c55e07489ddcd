#pragma once
// Fans events out to the event streams open on this process. Events are stored
// first (so a reconnecting client can resume); on PostgreSQL every replica learns
// of new events through LISTEN/NOTIFY and delivers them to its own streams.
#include <atomic>
#include <cstdint>
#include <deque>
#include <unordered_set>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/events_repo.hpp"

namespace nodara::svc {

class StreamSink {
public:
  virtual ~StreamSink() = default;
  // id 0: a comment (keep-alive), not an event.
  virtual void deliver(std::int64_t id, std::shared_ptr<const std::string> frame) = 0;
  virtual void close() = 0;
};

class Hub {
public:
  // fanOutThroughDatabase: deliveries come from the database's notifications
  // (PostgreSQL), not from publish() itself.
  Hub(EventsRepo& repo, bool fanOutThroughDatabase) : repo_(repo), viaDatabase_(fanOutThroughDatabase) {}

  // Stores and sends an event; blocking. The audience is everyone (the default),
  // one user id, or Audience::members({ids...}).
  std::int64_t publish(const std::string& name, const std::string& data, const Audience& to = Audience::everyone());
  // Sends a stored event to the matching local streams.
  void dispatch(const Event& e);
  // A notification named an event id (PostgreSQL fan-out); blocking.
  void dispatchStored(std::int64_t id);
  // Events up to this id count as already sent (set at start-up).
  void startFrom(std::int64_t id) { lastDispatched_ = id; }
  // After the notification channel was lost: sends what was stored meanwhile.
  void catchUp();
  // The newest event id this process has sent to its streams.
  std::int64_t lastDispatched() const { return lastDispatched_.load(); }

  // Answers 0 when the user already has the maximum number of streams.
  std::uint64_t subscribe(const std::optional<std::string>& userId, std::weak_ptr<StreamSink> sink, int maxPerUser);
  void unsubscribe(std::uint64_t id);
  void keepAlive();
  void closeAll();
  std::size_t size();

  static std::string frame(const Event& e);

private:
  struct Sub {
    std::optional<std::string> userId;
    std::weak_ptr<StreamSink> sink;
  };
  // Every stream still open; the caller holds mu_.
  std::vector<std::shared_ptr<StreamSink>> liveSinksLocked() const;
  void send(const std::vector<std::shared_ptr<StreamSink>>& sinks, std::int64_t id,
            const std::shared_ptr<const std::string>& frame);

  EventsRepo& repo_;
  bool viaDatabase_;
  std::mutex mu_;
  std::uint64_t nextId_ = 1;
  std::unordered_map<std::uint64_t, Sub> subs_;
  std::unordered_map<std::string, std::map<std::uint64_t, std::weak_ptr<StreamSink>>> byUser_;
  std::atomic<std::int64_t> lastDispatched_{0};
  // Ids sent lately: after the notification channel comes back, an event can reach
  // the hub both from the catch-up read and from its notification.
  std::mutex sentMu_;
  std::deque<std::int64_t> sentOrder_;
  std::unordered_set<std::int64_t> sent_;
};

}  // namespace nodara::svc
