#pragma once
// The command dispatcher: one table of named commands, argument extraction in
// table order, and the shell-level errors for unknown names and bad arguments.
#include "core/command_result.h"

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nodara {

using CommandArgs = std::vector<std::string>;  // values in the order of CommandSpec::keys
using CommandHandler = std::function<CommandResult(const CommandArgs&)>;

struct CommandSpec {
  std::string name;
  std::vector<std::string> keys;  // page-side argument keys, in extraction order
  CommandHandler handler;
  bool async = false;  // runs on the worker pool and answers only on failure
};

// A request that passed name and argument checks, ready to run.
struct PreparedCall {
  const CommandSpec* spec;
  CommandArgs args;
  // Runs the handler; an exception escaping it becomes a CommandError so the host never dies.
  CommandResult run() const;
};

// Refusals that come from the shell layer, before any handler runs.
struct DispatchError {
  enum class Kind { UnknownCommand, InvalidArgument };
  Kind kind;
  std::string message;
};

class CommandTable {
 public:
  void add(CommandSpec spec);  // a name registered twice is a programming error (throws std::logic_error)
  const CommandSpec* find(std::string_view name) const;
  const std::vector<CommandSpec>& all() const { return specs_; }

  // Checks the name and extracts every argument as a JSON string; extra keys are ignored.
  std::variant<PreparedCall, DispatchError> prepare(std::string_view name, const Json& args) const;

 private:
  std::vector<CommandSpec> specs_;
};

// The shell-level refusal texts.
std::string unknown_command_message(std::string_view name);
std::string invalid_argument_message(std::string_view key, std::string_view name, std::string_view problem);

// The product's table, with every command whose handler exists.
const CommandTable& command_table();

}  // namespace nodara
