/*
 * Builds paths into a project's .nodara folder and checks that caller-supplied script paths and
 * the tasks file stay inside it once links are resolved. Each check returns either the unresolved
 * path to use or a PathRefused message. new_script_path first checks that a name is a bare file
 * name and then applies the same check as confined_script_path.
 */
#include "scripts/script_paths.h"

#include "platform/fs_path.h"
#include "platform/link_query.h"

namespace nodara::scripts {
namespace {

namespace fs = std::filesystem;

const char* const kOutside = "Script path must stay inside the project's .nodara/scripts folder";

// Whole steps are compared, so a name such as "a..b" is not a parent step.
bool has_parent_step(const fs::path& p) {
  for (const auto& part : p) {
    if (part == "..") return true;
  }
  return false;
}

// Whether `inner` lies strictly below `outer`; both already resolved.
bool strictly_inside(const fs::path& inner, const fs::path& outer) {
  // Compares step by step, so /p/app2 is not inside /p/app. With outer /p/.nodara/scripts, the
  // inner path /p/.nodara/scripts/x.ps1 passes, but /p/.nodara/scripts itself fails because no
  // step is left after the loop.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // trailing separator of the outer path
    if (i == inner.end() || *i != *o) return false;
  }
  return i != inner.end();
}

}  // namespace

fs::path data_folder(const std::string& project) { return platform::path_from_utf8(project) / ".nodara"; }

fs::path scripts_folder(const std::string& project) { return data_folder(project) / "scripts"; }

std::variant<fs::path, PathRefused> confined_script_path(const std::string& project,
                                                         const std::string& script_path) {
  const fs::path relative = platform::path_from_utf8(script_path);
  // Absolute, rooted and ".." paths are refused before anything on disk is looked at.
  if (relative.is_absolute() || relative.has_root_path() || has_parent_step(relative)) return PathRefused{kOutside};
  const fs::path full = platform::path_from_utf8(project) / relative;
  // Resolve links: .nodara, scripts or the file itself may point elsewhere.
  std::error_code ec;
  const fs::path real_project = platform::resolved_path(platform::path_from_utf8(project), ec);
  if (ec) return PathRefused{kOutside};
  const fs::path real_full = platform::resolved_path(full, ec);
  if (ec) return PathRefused{kOutside};
  // Resolved paths are compared, so a script that is a link to somewhere else, or a linked .nodara
  // or scripts folder, is refused. The unresolved path is what gets returned.
  if (!strictly_inside(real_full, real_project / ".nodara" / "scripts")) return PathRefused{kOutside};
  return full;
}

std::variant<fs::path, PathRefused> confined_tasks_file(const std::string& project) {
  const fs::path file = data_folder(project) / "tasks.json";
  std::error_code ec;
  const fs::path real_project = platform::resolved_path(platform::path_from_utf8(project), ec);
  // If the project cannot be resolved, the file is not resolved, and ec already forces a refusal.
  const fs::path real_file = ec ? fs::path() : platform::resolved_path(file, ec);
  std::error_code link_ec;
  // A link whose target is missing is refused outright.
  const bool dangling_link = platform::is_link(file) && !fs::exists(file, link_ec);
  // The resolved file must be exactly project/.nodara/tasks.json. A link to any other file is
  // refused, even one inside the project.
  if (ec || dangling_link || real_file != real_project / ".nodara" / "tasks.json") {
    return PathRefused{"Tasks file must stay inside the project's .nodara folder"};
  }
  return file;
}

std::variant<fs::path, PathRefused> new_script_path(const std::string& project, const std::string& filename) {
  const fs::path name = platform::path_from_utf8(filename);
  // Refuses an empty name, a name with a root or a folder part, and "." or "..".
  if (filename.empty() || name.has_root_path() || name.has_parent_path() || name == "." || name == "..") {
    return PathRefused{"Script file name must be a plain file name"};
  }
  // The relative form goes through confined_script_path, so links in .nodara or scripts are
  // checked for new files too.
  return confined_script_path(project, "./.nodara/scripts/" + filename);
}

}  // namespace nodara::scripts
