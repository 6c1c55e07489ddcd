/*
 * Guesses a project's stack label from marker files. detect_project_stack checks markers in a
 * fixed order and returns the first match: src-tauri, angular.json, package.json (handed to
 * package_stack for its React checks), a .NET solution or project file, Docker files, go.mod, then
 * index.html. Anything else, or a path that is not a usable directory, gives "unknown". Only the
 * folder's top level and its src and public subfolders are examined.
 */
#include "platform/directory_listing.h"
#include "platform/fs_path.h"
#include "workspace/workspace_commands.h"

#include <initializer_list>
#include <system_error>

namespace nodara::workspace {
namespace {

namespace fs = std::filesystem;

// A marker counts when the file system can report metadata for it, file or folder.
bool present(const fs::path& folder, const char* marker) {
  std::error_code ec;
  // Any error while checking counts as absent, so an unreadable marker never matches.
  return fs::exists(folder / marker, ec);
}

bool any_present(const fs::path& folder, std::initializer_list<const char*> markers) {
  for (const char* marker : markers) {
    if (present(folder, marker)) return true;
  }
  return false;
}

// Text after the last "."; a name that only starts with "." has none.
std::string_view extension_of(std::string_view name) {
  // For ".." rfind would find the dot at index 1 and report an extension, so it is excluded here.
  // Examples: "app.csproj" gives "csproj", while ".csproj" and "Makefile" give none.
  if (name == "..") return {};
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool has_dotnet_entry(const fs::path& folder) {
  auto listing = platform::list_directory(folder);
  // An unreadable folder counts as having no .NET entry.
  if (std::holds_alternative<std::string>(listing)) return false;
  for (const auto& entry : std::get<std::vector<platform::DirectoryEntry>>(listing)) {
    const auto ext = extension_of(entry.name);
    if (ext == "sln" || ext == "csproj" || ext == "fsproj") return true;
  }
  return false;
}

std::string package_stack(const fs::path& folder) {
  const fs::path src = folder / "src";
  if (any_present(folder, {"next.config.js", "next.config.mjs"})) return "react";
  if (any_present(folder, {"vite.config.ts", "vite.config.js"})) {
    // A Vite project with App.vue is labelled "node". One with neither App file falls through to
    // the checks below.
    if (any_present(src, {"App.tsx", "App.jsx"})) return "react";
    if (present(src, "App.vue")) return "node";
  }
  // A public/index.html counts only together with a React-style App file in src.
  if (present(folder / "public", "index.html") && any_present(src, {"App.js", "App.tsx"})) return "react";
  if (present(src, "main.tsx")) return "react";
  if (present(src, "index.tsx")) return "react";
  return "node";
}

}  // namespace

std::string detect_project_stack(const std::string& path) {
  if (!platform::usable_as_path(path)) return "unknown";
  const fs::path folder = platform::path_from_utf8(path);
  std::error_code ec;
  if (!fs::is_directory(fs::status(folder, ec))) return "unknown";
  if (present(folder, "src-tauri")) return "tauri";
  if (present(folder, "angular.json")) return "angular";
  if (present(folder, "package.json")) return package_stack(folder);
  if (has_dotnet_entry(folder)) return "dotnet";
  if (any_present(folder, {"docker-compose.yml", "docker-compose.yaml", "Dockerfile"})) return "docker";
  if (present(folder, "go.mod")) return "go";
  if (present(folder, "index.html")) return "static";
  return "unknown";
}

}  // namespace nodara::workspace
