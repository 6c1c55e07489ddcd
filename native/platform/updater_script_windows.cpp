#include "platform/updater_script.h"
#include "platform/fs_path.h"

namespace nodara::platform {

std::string installer_file_name(const std::string&) { return "NodaraUpdate-Setup.exe"; }

std::string updater_script_name() { return "nodara_updater.bat"; }

// Four lines, each ended by CR LF: silent install (awaited), two seconds, restart.
std::string updater_script_text(const std::string& installer, const std::string& exe) {
  return "@echo off\r\n"
         "start /wait \"\" \"" + installer + "\" /S\r\n"
         "timeout /t 2 /nobreak >nul\r\n"
         "start \"\" \"" + exe + "\"\r\n";
}

std::optional<ProcessError> start_updater_script(const std::filesystem::path& script) {
  return spawn_detached("cmd", {"/c", path_to_utf8(script)});
}

}  // namespace nodara::platform
