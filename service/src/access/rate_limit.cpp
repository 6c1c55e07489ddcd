/*
 * Keeps a deque of timestamps per key, oldest first, pruned against the rule at each check, all
 * under one mutex. allow records an event only when it fits. wouldAllow records nothing, so a
 * caller can test several limits before counting any.
 */
#include "access/rate_limit.hpp"

namespace nodara::svc {

void RateLimiter::prune(std::deque<std::int64_t>& q, Rule rule, std::int64_t nowMs) {
  while (!q.empty() && q.front() <= nowMs - rule.windowMs) q.pop_front();
}

void RateLimiter::sweep(std::int64_t nowMs) {
  // Forget keys idle for an hour or more so the table does not grow forever.
  if (nowMs - lastSweep_ < 600'000) return;
  lastSweep_ = nowMs;
  for (auto it = hits_.begin(); it != hits_.end();) {
    // Only the newest timestamp decides: a key goes once its last event is an hour old, whatever
    // its rule's window.
    if (it->second.empty() || it->second.back() <= nowMs - 3'600'000) {
      it = hits_.erase(it);
    } else {
      ++it;
    }
  }
}

bool RateLimiter::allow(const std::string& key, Rule rule, std::int64_t nowMs) {
  std::lock_guard lock(mu_);
  sweep(nowMs);
  auto& q = hits_[key];
  prune(q, rule, nowMs);
  if (static_cast<int>(q.size()) >= rule.max) return false;
  q.push_back(nowMs);
  return true;
}

bool RateLimiter::wouldAllow(const std::string& key, Rule rule, std::int64_t nowMs) {
  std::lock_guard lock(mu_);
  auto it = hits_.find(key);
  if (it == hits_.end()) return true;
  prune(it->second, rule, nowMs);
  return static_cast<int>(it->second.size()) < rule.max;
}

void RateLimiter::reset(const std::string& key) {
  std::lock_guard lock(mu_);
  hits_.erase(key);
}

}  // namespace nodara::svc
