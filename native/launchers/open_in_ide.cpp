/*
 * Opens a project folder in an IDE chosen by id. Each plain id maps to one program name that is
 * tried on PATH. The two Antigravity families try two PATH names each, then the platform's install
 * candidates in order, launching the first readable one that starts. The folder is checked before
 * the id, so a missing path is reported even for an unknown id.
 */
#include <array>
#include <optional>

#include "launchers/launcher_commands.h"
#include "platform/file_query.h"
#include "platform/launch.h"
#include "platform/utf8_path.h"

namespace nodara::launchers {
namespace {

using platform::IdeFamily;

std::optional<std::string> plain_ide_program(const std::string& ide) {
  if (ide == "vscode") return "code";
  // Ids are compared exactly, so "VSCode" and "" fall through to "Unknown IDE".
  if (ide == "cursor" || ide == "webstorm" || ide == "idea" || ide == "zed") return ide;
  return std::nullopt;
}

std::optional<IdeFamily> antigravity_family(const std::string& ide) {
  if (ide == "antigravity2" || ide == "antigravity") return IdeFamily::Antigravity2;
  if (ide == "antigravity-ide" || ide == "antigravity_ide" || ide == "agy") return IdeFamily::AntigravityIde;
  return std::nullopt;
}

bool path_launch(const std::string& name, const std::string& path) {
  // Success needs the name to be found and the launch to return no failure; either miss sends the
  // caller on to its next option or to an error.
  return platform::program_on_path(name) && !platform::launch_program_on_path(name, path);
}

CommandResult antigravity_search(IdeFamily family, const std::string& path) {
  const bool v2 = family == IdeFamily::Antigravity2;
  const std::string product = v2 ? "Antigravity 2" : "Antigravity IDE";
  // The first name is tried before the second, for example antigravity2 before antigravity.
  const std::array<const char*, 2> names = v2 ? std::array<const char*, 2>{"antigravity2", "antigravity"}
                                              : std::array<const char*, 2>{"antigravity-ide", "agy"};
  for (const char* name : names) {
    if (path_launch(name, path)) return CommandResult::value(product + " launched via " + name);
  }
  for (const auto& candidate : platform::ide_install_candidates(family)) {
    // Candidates without readable metadata are skipped, and one that exists but fails to start is
    // passed over too; the first that starts is named by its full path.
    if (!platform::metadata_readable(candidate)) continue;
    if (!platform::launch_program_file(candidate, path)) {
      return CommandResult::value(product + " launched via " + platform::path_to_utf8(candidate));
    }
  }
  return CommandResult::error("Could not find or launch " + product + ". Please verify your installation or PATH.");
}

}  // namespace

CommandResult open_in_ide(const std::string& path, const std::string& ide) {
  if (!platform::metadata_readable(platform::path_from_utf8(path))) {
    return CommandResult::error("Path does not exist: " + path);
  }
  if (auto name = plain_ide_program(ide)) {
    if (path_launch(*name, path)) return CommandResult::value(*name + " launched successfully");
    return CommandResult::error("Failed to launch " + *name + ". Make sure it is installed and in your PATH.");
  }
  if (auto family = antigravity_family(ide)) return antigravity_search(*family, path);
  return CommandResult::error("Unknown IDE: " + ide);
}

}  // namespace nodara::launchers
