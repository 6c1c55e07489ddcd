#include "plugins/os_info.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace nodara::host {

namespace {

// The user's home folder ($HOME, else the password database): the interface proposes new project
// folders below it.
std::string home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

Json os_facts() {
  utsname name{};
  uname(&name);
  // "6.1.0-18-amd64" → "6.1.0": the numeric version as the kernel reports it.
  std::string release = name.release;
  std::string version = release.substr(0, release.find_first_not_of("0123456789."));
  if (version.empty()) version = release;
  std::string arch = name.machine;
  if (arch == "arm64") arch = "aarch64";
  if (arch == "i686" || arch == "i586") arch = "i386";
  if (arch.starts_with("armv")) arch = "arm";
  return Json{{"type", "linux"},   {"platform", "linux"},  {"family", "unix"}, {"version", version},
              {"arch", arch},      {"exe_extension", ""}, {"eol", "\n"},     {"home_dir", home_dir()}};
}

}  // namespace nodara::host
