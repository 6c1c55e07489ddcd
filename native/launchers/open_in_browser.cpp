#include "launchers/launcher_commands.h"
#include "platform/file_query.h"
#include "platform/launch.h"
#include "platform/fs_path.h"

namespace nodara::launchers {
namespace {

// Blanks at both ends, then every surrounding double or single quote.
std::string clean_target(const std::string& raw) {
  // Blanks are stripped first and quotes second, so "  \"'x'\"\n" gives x, while blanks inside the
  // quotes remain; blank-only or quote-only input becomes empty.
  const auto ws = " \t\n\r\f\v";
  const auto b = raw.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  std::string t = raw.substr(b, raw.find_last_not_of(ws) - b + 1);
  const auto q = t.find_first_not_of("\"'");
  if (q == std::string::npos) return {};
  return t.substr(q, t.find_last_not_of("\"'") - q + 1);
}

bool is_web_address(const std::string& t) { return t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0; }

}  // namespace

CommandResult open_in_browser(const std::string& path) {
  const std::string target = clean_target(path);
  if (!is_web_address(target) && !platform::metadata_readable(platform::path_from_utf8(target))) {
    return CommandResult::error("Path does not exist: " + target);
  }
  if (auto failure = platform::open_with_default_handler(target)) {
    return CommandResult::error("Failed to open '" + target + "': " + failure->reason);
  }
  return CommandResult::value("Opened '" + target + "' in default browser.");
}

}  // namespace nodara::launchers
