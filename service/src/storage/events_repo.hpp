#pragma once
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace nodara::svc {

struct Event {
  std::int64_t id = 0;
  std::string name;                     // empty: an unnamed message
  std::string data;                     // sent as the event's data lines
  std::optional<std::string> audience;  // a user id; absent: everyone, public stream included
};

class EventsRepo {
public:
  explicit EventsRepo(Database& db) : db_(db) {}
  // Stores the event and answers its id. On PostgreSQL every replica is told
  // about it through NOTIFY once the insert is committed.
  std::int64_t append(const Event& e);
  std::optional<Event> byId(std::int64_t id);
  // Events after `afterId` a stream would carry: the user's own and everyone's,
  // or only everyone's when userId is absent. Oldest first, at most `limit`.
  std::vector<Event> after(std::int64_t afterId, const std::optional<std::string>& userId, int limit);
  std::int64_t maxId();
  void purgeOlderThan(std::int64_t createdBefore);

  static constexpr const char* kChannel = "nodara_events";

private:
  Database& db_;
};

}  // namespace nodara::svc
