#pragma once
// Counts what each client address holds open (connections, event streams) so one
// address cannot take every socket the process has.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nodara::svc {

class ClientSlots : public std::enable_shared_from_this<ClientSlots> {
public:
  // Held while the connection or stream lives; gives its place back when dropped.
  using Slot = std::shared_ptr<void>;

  explicit ClientSlots(int maxPerClient) : max_(maxPerClient) {}

  // A slot for this client key, or null when it holds the maximum already.
  Slot take(const std::string& key);
  int held(const std::string& key);

private:
  void give(const std::string& key);

  const int max_;
  std::mutex mu_;
  std::unordered_map<std::string, int> counts_;
};

}  // namespace nodara::svc
