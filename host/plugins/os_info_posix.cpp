#include "plugins/os_info.h"

#include <sys/utsname.h>

#include <string>

namespace nodara::host {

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
  return Json{{"type", "linux"}, {"platform", "linux"},  {"family", "unix"}, {"version", version},
              {"arch", arch},    {"exe_extension", ""}, {"eol", "\n"}};
}

}  // namespace nodara::host
