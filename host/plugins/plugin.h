#pragma once
// What a plug-in is to the host: a name and operations that answer through a
// reply. The main window capability is checked before call() runs.
#include "core/command_result.h"

#include <functional>
#include <string>
#include <string_view>

namespace nodara::host {

using nodara::Json;

// Answers one page request exactly once; callable from any thread.
using Reply = std::function<void(bool ok, Json value)>;
// Delivers an event to every listener in the page; callable from any thread.
using EmitEvent = std::function<void(const std::string& event, Json payload)>;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Main thread. Long work goes to a worker; the reply may come from any thread.
  virtual void call(const std::string& operation, const Json& args, Reply reply) = 0;
};

// A request argument that is missing or of the wrong type.
struct ArgumentError {
  std::string message;
};

// Helpers that read plug-in arguments or throw ArgumentError with a clear text.
class PluginArgs {
 public:
  PluginArgs(std::string_view plugin, std::string_view operation, const Json& args)
      : where_(std::string(plugin) + "." + std::string(operation)), args_(args) {}

  std::string string(const char* key) const;
  std::string optional_string(const char* key, std::string fallback = {}) const;
  bool optional_bool(const char* key, bool fallback) const;
  long long integer(const char* key) const;
  std::vector<std::string> string_list(const char* key) const;  // absent: empty
  const Json* find(const char* key) const;
  [[noreturn]] void fail(const char* key, const char* expected) const;

 private:
  std::string where_;
  const Json& args_;
};

}  // namespace nodara::host
