// nodara-cli: the product's command dispatcher without a window, for scripting and support.
//   nodara-cli invoke NAME [JSON]   prints the answer as one line of compact JSON
//   nodara-cli commands             lists the registered command names
// Exit status: 0 value, 1 CommandError, 2 unknown command or bad arguments.
#include "core/dispatcher.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "core/utf8.h"
#endif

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

// The command line as UTF-8 texts.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  // The ANSI argv loses what the code page cannot show; the UTF-16 command line does not.
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    const std::wstring arg(wide[i]);
    out.push_back(nodara::utf16_to_utf8_lossy(std::u16string(arg.begin(), arg.end())));
  }
  LocalFree(wide);
  return out;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // UTF-8 bytes and LF line ends, exactly as on Linux, for the scripts that read them.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args = arguments(argc, argv);
  if (args.size() < 2) return usage();
  const std::string_view verb = args[1];
  if (verb == "commands" && args.size() == 2) {
    for (const auto& spec : nodara::command_table().all()) std::cout << spec.name << '\n';
    return kExitValue;
  }
  if (verb == "invoke" && (args.size() == 3 || args.size() == 4)) {
    return invoke(args[2], args.size() == 4 ? args[3].c_str() : nullptr);
  }
  return usage();
}
