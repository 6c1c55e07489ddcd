#pragma once
// Sliding-window limits per key ("login:alice@example.com", "resend-ip:10.0.0.1").
// Kept in memory: each replica limits on its own.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nodara::svc {

class RateLimiter {
public:
  struct Rule {
    int max;                // events allowed per window
    std::int64_t windowMs;
  };
  // Records an event and answers true when it stays within the rule.
  bool allow(const std::string& key, Rule rule, std::int64_t nowMs);
  // Answers whether an event would be allowed, without recording it.
  bool wouldAllow(const std::string& key, Rule rule, std::int64_t nowMs);
  void reset(const std::string& key);

private:
  void prune(std::deque<std::int64_t>& q, Rule rule, std::int64_t nowMs);
  void sweep(std::int64_t nowMs);

  std::mutex mu_;
  std::unordered_map<std::string, std::deque<std::int64_t>> hits_;
  std::int64_t lastSweep_ = 0;
};

// The limits the service applies.
namespace limits {
inline constexpr RateLimiter::Rule kResendCooldown{1, 60'000};           // one resend per address per minute
inline constexpr RateLimiter::Rule kMailsPerAddress{10, 3'600'000};      // codes mailed to one address per hour
inline constexpr RateLimiter::Rule kMailsPerClient{30, 3'600'000};       // codes requested by one client per hour
inline constexpr RateLimiter::Rule kLoginFailuresPerAddress{10, 900'000};
inline constexpr RateLimiter::Rule kLoginsPerClient{60, 900'000};
}  // namespace limits

}  // namespace nodara::svc
