#pragma once
// One running instance per user: the first start listens on a per-user local
// channel (a socket under $XDG_RUNTIME_DIR on Linux, a named pipe on Windows);
// later starts hand their command line to it and end.
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace nodara::host {

struct LaunchInfo {
  std::vector<std::string> argv;  // program path first
  std::string cwd;
};

// Held by the first instance; stops listening when destroyed.
class InstanceChannel {
 public:
  virtual ~InstanceChannel() = default;
};

struct FirstInstance {
  std::unique_ptr<InstanceChannel> channel;
};
struct HandedOver {};
struct InstanceError {
  std::string message;
};

// `on_second_launch` runs on a background thread for every later start.
std::variant<FirstInstance, HandedOver, InstanceError> claim_single_instance(
    const std::string& identifier, const LaunchInfo& self, std::function<void(LaunchInfo)> on_second_launch);

}  // namespace nodara::host
