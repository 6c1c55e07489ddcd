/*
 * Makes sure an ed25519 key exists at .ssh/id_ed25519 in the home folder. ssh-keygen runs only
 * when nothing is at that path, and the answer gives the key path and whether this call made it.
 */
#include "platform/fs_path.h"
#include "platform/link_query.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/system_paths.h"
#include "runner/runner_commands.h"

namespace nodara::runner {

namespace fs = std::filesystem;

CommandResult ensure_ssh_key() {
  auto home = platform::home_folder();
  if (!home) return CommandResult::error("Cannot find the home folder for the SSH key");
  const fs::path folder = *home / ".ssh";
  const fs::path key = folder / "id_ed25519";
  const std::string key_text = platform::path_to_utf8(key);
  // Any entry at the key path counts as the key, so an existing file is never regenerated or
  // overwritten.
  if (platform::entry_exists(key)) {
    return CommandResult::value(Json{{"key_path", key_text}, {"is_newly_generated", false}});
  }
  // Only a folder made here is set to 0700. An existing .ssh keeps its mode.
  if (!platform::entry_exists(folder)) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // ssh refuses keys in a folder others can read.
    if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    // A failure in either creating the folder or setting its mode ends here with the OS reason.
    if (ec) return CommandResult::error("Failed to create '" + platform::path_to_utf8(folder) + "': " + platform::os_error_reason(ec));
  }
  // No passphrase: tunnels start unattended. stdin is closed, so ssh-keygen can never wait on a question.
  auto run = platform::run_process("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", key_text});
  if (auto* error = std::get_if<platform::ProcessError>(&run)) return CommandResult::error("Failed to run ssh-keygen: " + error->reason);
  const auto& out = std::get<platform::ProcessOutput>(run);
  // An exit code of 0 with no key file on disk is also treated as failure.
  if (out.exit_code != 0 || !platform::entry_exists(key)) {
    // stderr is preferred and stdout is used when stderr is empty. Trailing line ends are stripped
    // so that the message ends on the text.
    std::string detail = out.stderr_text.empty() ? out.stdout_text : out.stderr_text;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    return CommandResult::error("ssh-keygen failed (code " + std::to_string(out.exit_code) + "): " + detail);
  }
  return CommandResult::value(Json{{"key_path", key_text}, {"is_newly_generated", true}});
}

}  // namespace nodara::runner
