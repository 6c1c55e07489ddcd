#include "platform/user_dirs.h"

#include <shlobj.h>
#include <windows.h>

namespace nodara::host {

// Returns the roaming application data folder, or an empty path when the shell lookup fails.
std::filesystem::path user_data_home() {
  PWSTR path = nullptr;
  std::filesystem::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path))) result = path;
  CoTaskMemFree(path);
  return result;
}

}  // namespace nodara::host
