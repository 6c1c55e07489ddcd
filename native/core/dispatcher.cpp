#include "core/dispatcher.h"

#include <exception>
#include <stdexcept>

namespace nodara {

std::string unknown_command_message(std::string_view name) {
  return "unknown command: " + std::string(name);
}

std::string invalid_argument_message(std::string_view key, std::string_view name, std::string_view problem) {
  return "invalid argument '" + std::string(key) + "' for command '" + std::string(name) + "': " + std::string(problem);
}

CommandResult PreparedCall::run() const {
  try {
    return spec->handler(args);
  } catch (const std::exception& e) {
    return CommandResult::error("internal error in '" + spec->name + "': " + e.what());
  } catch (...) {
    return CommandResult::error("internal error in '" + spec->name + "'");
  }
}

void CommandTable::add(CommandSpec spec) {
  if (find(spec.name) != nullptr) throw std::logic_error("command registered twice: " + spec.name);
  if (!spec.handler) throw std::logic_error("command without handler: " + spec.name);
  specs_.push_back(std::move(spec));
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  for (const auto& spec : specs_) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

std::variant<PreparedCall, DispatchError> CommandTable::prepare(std::string_view name, const Json& args) const {
  const CommandSpec* spec = find(name);
  if (spec == nullptr) return DispatchError{DispatchError::Kind::UnknownCommand, unknown_command_message(name)};

  PreparedCall call{spec, {}};
  call.args.reserve(spec->keys.size());
  for (const auto& key : spec->keys) {
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end()) {
      return DispatchError{DispatchError::Kind::InvalidArgument, invalid_argument_message(key, spec->name, "missing")};
    }
    if (!it->is_string()) {
      return DispatchError{DispatchError::Kind::InvalidArgument,
                           invalid_argument_message(key, spec->name, "expected a string")};
    }
    call.args.push_back(it->get<std::string>());
  }
  return call;
}

}  // namespace nodara
