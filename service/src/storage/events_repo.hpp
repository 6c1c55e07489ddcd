#pragma once
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace nodara::svc {

// Who receives an event: everyone (the public stream included), one user, or a set of users.
struct Audience {
  std::optional<std::vector<std::string>> users;  // absent: everyone

  Audience() = default;
  Audience(std::nullopt_t) {}
  Audience(std::string userId) : users(std::vector<std::string>{std::move(userId)}) {}
  Audience(const std::optional<std::string>& userId) {
    if (userId) users = std::vector<std::string>{*userId};
  }
  static Audience everyone() { return {}; }
  static Audience user(std::string userId) { return Audience(std::move(userId)); }
  static Audience members(std::vector<std::string> userIds) {
    Audience a;
    a.users = std::move(userIds);
    return a;
  }
};

struct Event {
  std::int64_t id = 0;
  std::string name;                     // empty: an unnamed message
  std::string data;                     // sent as the event's data lines
  std::optional<std::string> audience;  // a user id, kRecipients, or absent for everyone
  std::vector<std::string> recipients;  // the users of a kRecipients event

  static constexpr const char* kRecipients = "@recipients";  // user ids never start with "@"
  static Event make(std::string name, std::string data, const Audience& to);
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
  // Every event after `afterId` whatever its audience, recipients included (catching up a replica).
  std::vector<Event> allAfter(std::int64_t afterId, int limit);
  std::int64_t maxId();
  void purgeOlderThan(std::int64_t createdBefore);

  static constexpr const char* kChannel = "nodara_events";

private:
  void loadRecipients(Event& e);
  Database& db_;
};

}  // namespace nodara::svc
