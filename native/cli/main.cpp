// nodara-cli: the product's command dispatcher without a window, for scripting and support.
//   nodara-cli invoke NAME [JSON]   prints the answer as one line of compact JSON
//   nodara-cli commands             lists the registered command names
// Exit status: 0 value, 1 CommandError, 2 unknown command or bad arguments.
#include "core/dispatcher.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr int kExitValue = 0;
constexpr int kExitCommandError = 1;
constexpr int kExitUsage = 2;

int usage() {
  std::cerr << "usage: nodara-cli invoke NAME [JSON-OBJECT]\n"
               "       nodara-cli commands\n";
  return kExitUsage;
}

void print_answer(const nodara::Json& answer) {
  // Handlers produce valid UTF-8; replace rather than throw if one ever does not.
  std::cout << answer.dump(-1, ' ', false, nodara::Json::error_handler_t::replace) << '\n' << std::flush;
}

int invoke(std::string_view name, const char* json_text) {
  nodara::Json args = nodara::Json::object();
  if (json_text != nullptr) {
    try {
      args = nodara::Json::parse(json_text);
    } catch (const nodara::Json::parse_error& e) {
      std::cerr << "nodara-cli: malformed JSON arguments: " << e.what() << '\n';
      return kExitUsage;
    }
    if (!args.is_object()) {
      std::cerr << "nodara-cli: the arguments must be a JSON object\n";
      return kExitUsage;
    }
  }

  auto prepared = nodara::command_table().prepare(name, args);
  if (const auto* refusal = std::get_if<nodara::DispatchError>(&prepared)) {
    std::cerr << refusal->message << '\n';
    return kExitUsage;
  }
  const auto& call = std::get<nodara::PreparedCall>(prepared);
  // The async command also runs here, in the foreground: when it succeeds it
  // ends the process itself; it only returns to answer a failure.
  const nodara::CommandResult result = call.run();
  print_answer(result.answer());
  return result.ok() ? kExitValue : kExitCommandError;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view verb = argv[1];
  if (verb == "commands" && argc == 2) {
    for (const auto& spec : nodara::command_table().all()) std::cout << spec.name << '\n';
    return kExitValue;
  }
  if (verb == "invoke" && (argc == 3 || argc == 4)) return invoke(argv[2], argc == 4 ? argv[3] : nullptr);
  return usage();
}
