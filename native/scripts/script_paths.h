#pragma once
// Script paths come from a tasks file that travels with the repository, so a
// path given to the script commands must resolve inside the scripts folder.
#include <filesystem>
#include <string>
#include <variant>

namespace nodara::scripts {

std::filesystem::path data_folder(const std::string& project);     // {project}/.nodara
std::filesystem::path scripts_folder(const std::string& project);  // {project}/.nodara/scripts

struct PathRefused {
  std::string message;
};

// {project} joined with a relative script path such as "./.nodara/scripts/x.ps1";
// refused when it is absolute, climbs with "..", or resolves (through links)
// outside the scripts folder.
std::variant<std::filesystem::path, PathRefused> confined_script_path(const std::string& project,
                                                                      const std::string& script_path);

// {project}/.nodara/tasks.json, refused when a link takes it (or .nodara) out of the project.
std::variant<std::filesystem::path, PathRefused> confined_tasks_file(const std::string& project);

// The scripts folder joined with a bare file name; refused for anything else.
std::variant<std::filesystem::path, PathRefused> new_script_path(const std::string& project,
                                                                 const std::string& filename);

}  // namespace nodara::scripts
