#pragma once
// Folders that a command which removes or ends things inside a project folder
// must never take as that folder: a relative path (it would depend on the
// working folder; ".." would name its parent), the filesystem root and the
// user's home folder itself.
#include <optional>
#include <string>

namespace nodara::projects {

// Why the path cannot name a project folder ("the path must be absolute",
// "it is the filesystem root", "it is the home folder"), or nothing when it can.
std::optional<std::string> unsafe_project_folder(const std::string& path);

}  // namespace nodara::projects
