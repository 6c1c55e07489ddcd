#include "http/client_slots.hpp"

namespace nodara::svc {

ClientSlots::Slot ClientSlots::take(const std::string& key) {
  {
    std::lock_guard lock(mu_);
    int& n = counts_[key];
    if (n >= max_) {
      if (n == 0) counts_.erase(key);
      return nullptr;
    }
    ++n;
  }
  // The slot keeps the counter alive, so it may outlive whoever handed it out.
  auto self = shared_from_this();
  return Slot(static_cast<void*>(this), [self, key](void*) { self->give(key); });
}

int ClientSlots::held(const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = counts_.find(key);
  return it == counts_.end() ? 0 : it->second;
}

void ClientSlots::give(const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = counts_.find(key);
  if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
}

}  // namespace nodara::svc
