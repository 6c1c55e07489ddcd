/*
 * Prepares the Linux self-update: the installer's file name, a POSIX shell script that installs it
 * and relaunches the app, and a detached start of that script. The script's case tests the same
 * .deb suffix that installer_file_name chose from the URL, so the name decides the install branch.
 */
#include "platform/updater_script.h"

namespace nodara::platform {
namespace {

// Wraps the text in single quotes and turns each embedded quote into '\''; a'b becomes 'a'\''b',
// so the shell interprets no character inside.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool url_names_deb(const std::string& url) {
  const std::string path = url.substr(0, url.find_first_of("?#"));
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".deb") == 0;
}

}  // namespace

std::string installer_file_name(const std::string& download_url) {
  return url_names_deb(download_url) ? "NodaraUpdate-Setup.deb" : "NodaraUpdate-Setup.AppImage";
}

std::string updater_script_name() { return "nodara_updater.sh"; }

std::string updater_script_text(const std::string& installer, const std::string& exe) {
  return "#!/bin/sh\n"
         "installer=" + shell_quote(installer) + "\n"
         "exe=" + shell_quote(exe) + "\n"
         "case \"$installer\" in\n"
         "  *.deb)\n"
         "    if [ \"$(id -u)\" -eq 0 ]; then apt-get install -y \"$installer\"; "
         "else pkexec apt-get install -y \"$installer\"; fi ;;\n"
         "  *)\n"
         // A rename replaces the running executable's file without touching its open image.
         "    cp \"$installer\" \"$exe.new\" && chmod 755 \"$exe.new\" && mv -f \"$exe.new\" \"$exe\" ;;\n"
         "esac\n"
         "sleep 2\n"
         "\"$exe\" >/dev/null 2>&1 &\n";
}

std::optional<ProcessError> start_updater_script(const std::filesystem::path& script) {
  return spawn_detached("/bin/sh", {script.string()});
}

}  // namespace nodara::platform
