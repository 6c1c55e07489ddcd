/*
 * Implements the project script commands over the project's .nodara folder: listing, reading,
 * creating and deleting scripts in .nodara/scripts, and reading and writing .nodara/tasks.json.
 * Caller paths pass through the confinement checks in script_paths before any read, write or
 * removal, except read_absolute_file, which reads the path it is given. Contents pass through
 * unchanged as text, and a read that is not valid UTF-8 fails. Errors are either fixed messages or
 * bare OS reasons without the path.
 */
#include <algorithm>
#include <filesystem>

#include "platform/file_query.h"
#include "platform/os_error.h"
#include "platform/remove_tree.h"
#include "platform/fs_path.h"
#include "platform/link_query.h"
#include "scripts/script_commands.h"
#include "scripts/script_paths.h"
#include "scripts/text_file.h"

namespace nodara::scripts {
namespace {

namespace fs = std::filesystem;

// PowerShell scripts, and shell scripts beside them (run with bash where there is no pwsh).
bool is_script_name(const std::string& name) {
  // The comparison is case-sensitive, so "old.PS1", "OLD.SH", "sh" and "notes.shx" are not
  // scripts.
  return name.ends_with(".ps1") || name.ends_with(".sh");
}

CommandResult text_or_error(const fs::path& file) {
  // Read failures, including text that is not UTF-8, become an error holding only the reason.
  auto text = read_text_file(file);
  if (auto* failure = std::get_if<FileError>(&text)) return CommandResult::error(failure->reason);
  return CommandResult::value(std::get<std::string>(std::move(text)));
}

}  // namespace

// A scripts folder that is missing or cannot be opened lists as empty rather than failing.
CommandResult list_script_files(const std::string& path) {
  Json names = Json::array();
  std::vector<std::string> found;
  const fs::path dir = scripts_folder(path);
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return CommandResult::value(names);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    const auto st = it->symlink_status(entry_ec);
    // The entry's own type is taken without following links, so folders, links and anything that
    // is not a regular file are skipped even when their name ends in .ps1.
    if (entry_ec || !fs::is_regular_file(st) || platform::is_link(it->path())) continue;
    const std::string name = platform::path_to_utf8(it->path().filename());
    if (is_script_name(name)) found.push_back(name);
  }
  // Byte order puts uppercase first: "A.ps1" comes before "b.ps1".
  std::sort(found.begin(), found.end());  // std::string compares bytes
  for (auto& n : found) names.push_back(std::move(n));
  return CommandResult::value(names);
}

CommandResult read_script_file(const std::string& project_path, const std::string& script_path) {
  auto full = confined_script_path(project_path, script_path);
  if (auto* refused = std::get_if<PathRefused>(&full)) return CommandResult::error(refused->message);
  const fs::path& file = std::get<fs::path>(full);
  // A confined path whose file cannot be stat'ed is reported as not found.
  if (!platform::metadata_readable(file)) return CommandResult::error("Script file not found");
  return text_or_error(file);
}

CommandResult create_script_file(const std::string& path, const std::string& filename, const std::string& content) {
  // The name is checked before any folder is made, so a refused name leaves nothing behind.
  if (auto refused = new_script_path(path, filename); std::holds_alternative<PathRefused>(refused)) {
    return CommandResult::error(std::get<PathRefused>(refused).message);
  }
  const fs::path dir = scripts_folder(path);
  if (!platform::metadata_readable(dir)) {
    // The OS reason is returned bare. For example, a file named .nodara gives "Not a directory (os
    // error 20)" on POSIX.
    if (auto failure = create_folders(dir)) return CommandResult::error(failure->reason);
  }
  // Checked again now that the folders exist: a linked .nodara or scripts folder counts too.
  auto target = new_script_path(path, filename);
  if (auto* refused = std::get_if<PathRefused>(&target)) return CommandResult::error(refused->message);
  const fs::path& file = std::get<fs::path>(target);
  // An existing script is never overwritten. must_be_new below also refuses it if one appears
  // after this check.
  if (platform::metadata_readable(file)) return CommandResult::error("Script file already exists");
  if (auto failure = write_text_file(file, content, /*must_be_new=*/true)) {
    // A dangling link or a racing writer: never write through it.
    if (platform::entry_exists(file)) return CommandResult::error("Script file already exists");
    return CommandResult::error(failure->reason);
  }
  return CommandResult::value(nullptr);
}

// Deleting a file that cannot be stat'ed succeeds, so a second delete of the same script answers
// null as well.
CommandResult delete_script_file(const std::string& project_path, const std::string& script_path) {
  auto full = confined_script_path(project_path, script_path);
  if (auto* refused = std::get_if<PathRefused>(&full)) return CommandResult::error(refused->message);
  const fs::path& file = std::get<fs::path>(full);
  if (!platform::metadata_readable(file)) return CommandResult::value(nullptr);
  // remove_file_force also removes a read-only script, as the tests expect.
  if (auto ec = platform::remove_file_force(file)) return CommandResult::error(platform::os_error_reason(ec));
  return CommandResult::value(nullptr);
}

// This command skips the confinement checks and reads the path it is given.
CommandResult read_absolute_file(const std::string& path) { return text_or_error(platform::path_from_utf8(path)); }

CommandResult read_tasks_json(const std::string& path) {
  // Checked before confinement, so a missing file reports "No tasks.json found" rather than a
  // refusal.
  if (!platform::metadata_readable(data_folder(path) / "tasks.json")) return CommandResult::error("No tasks.json found");
  auto file = confined_tasks_file(path);
  if (auto* refused = std::get_if<PathRefused>(&file)) return CommandResult::error(refused->message);
  return text_or_error(std::get<fs::path>(file));
}

CommandResult write_tasks_json(const std::string& path, const std::string& content) {
  const fs::path dir = data_folder(path);
  if (!platform::metadata_readable(dir)) {
    if (auto failure = create_folders(dir)) return CommandResult::error(failure->reason);
  }
  // A tasks file that arrived with a repository may be a link; never write through it out of the project.
  auto file = confined_tasks_file(path);
  if (auto* refused = std::get_if<PathRefused>(&file)) return CommandResult::error(refused->message);
  // The write is not new-only, so an existing tasks.json is replaced with the given content.
  if (auto failure = write_text_file(std::get<fs::path>(file), content)) return CommandResult::error(failure->reason);
  return CommandResult::value(nullptr);
}

}  // namespace nodara::scripts
