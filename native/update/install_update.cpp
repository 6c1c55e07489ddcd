/*
 * Downloads an update installer, checks that the publisher signed it, writes an updater script and
 * ends the process so the script can replace the executable. install_update resolves the
 * executable and installer paths, refuses non-https addresses, runs download_to_file on its own
 * thread and waits for it. verify_installer then fetches a detached signature where the platform
 * uses one, and a rejected installer is deleted. Only after a successful check is the script
 * written into the temp folder and started, after which the process exits with code 0.
 * install_update_silent fills the settings from the effective publisher, the system temp folder
 * and any test certificate authority.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/fs_path.h"
#include "platform/os_error.h"
#include "platform/private_file.h"
#include "platform/signature_check.h"
#include "platform/system_paths.h"
#include "platform/updater_script.h"
#include "platform/utf8_path.h"
#include "update/download.h"
#include "update/test_trust.h"
#include "update/update_commands.h"

namespace nodara::update {
namespace {

namespace fs = std::filesystem;

// Cap on the .sig response: anything larger fails download_small with "response too large", and
// the update is refused.
constexpr size_t kMaxSignatureBytes = 4096;

bool is_https(const std::string& url) {
  if (url.size() < 8) return false;
  std::string scheme = url.substr(0, 8);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https://";
}

// Returns nullopt on success, or the OS reason text on failure.
std::optional<std::string> write_script(const fs::path& script, const std::string& text) {
  auto created = platform::create_private_file(script);
  if (auto* ec = std::get_if<std::error_code>(&created)) return platform::os_error_reason(*ec);
  std::FILE* f = std::get<std::FILE*>(created);
  // errno is cleared and saved right after fwrite because fclose may change it. A failed write
  // reports its own errno, and otherwise the close's errno is reported.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    return platform::os_error_reason(std::error_code(written ? errno : write_errno, std::generic_category()));
  }
  return std::nullopt;
}

// The installer must come from the publisher before anything runs it; a file that fails is deleted.
std::optional<std::string> verify_installer(const std::string& url, const fs::path& installer,
                                            const UpdateSettings& settings) {
  std::string signature;
  if (platform::signature_is_detached()) {
    // The signature is fetched from the installer address plus ".sig", e.g.
    // ".../good.AppImage.sig", trusting the same test CA as the installer. Where the signature is
    // not detached, it stays empty.
    auto fetched = download_small(url + ".sig", kMaxSignatureBytes, DownloadOptions{settings.ca_file});
    // Index 1 of download_small's result is the error text.
    if (fetched.index() == 1) return "could not download the signature (" + std::get<1>(fetched) + ")";
    signature = std::get<0>(std::move(fetched));
  }
  // Returns nullopt when the signature is accepted, or the rejection reason.
  return platform::verify_publisher_signature(installer, signature, settings.publisher);
}

}  // namespace

CommandResult install_update(const std::string& download_url, const UpdateSettings& settings) {
  fs::path exe;
  if (settings.executable) {
    exe = *settings.executable;
  } else {
    auto resolved = platform::current_executable_path();
    if (auto* ec = std::get_if<std::error_code>(&resolved)) {
      return CommandResult::error("Could not resolve current exe path: " + platform::os_error_reason(*ec));
    }
    exe = std::get<fs::path>(resolved);
  }
  // Both paths must convert to UTF-8 exactly because the updater script text is built from these
  // UTF-8 strings.
  const auto exe_text = platform::path_to_utf8_exact(exe);
  if (!exe_text) return CommandResult::error("Current exe path contains non-UTF8 characters");

  const fs::path installer = settings.temp_folder / platform::installer_file_name(download_url);
  const auto installer_text = platform::path_to_utf8_exact(installer);
  if (!installer_text) return CommandResult::error("Installer path contains non-UTF8 characters");

  // Checked before the download: nothing travels over plain http.
  if (!is_https(download_url)) return CommandResult::error("Update refused: the download address must use https");

  std::optional<std::string> download_failure;
  try {
    // launch::async runs the download on a new thread, and get() blocks until it ends, so the call
    // stays synchronous. A thread that cannot start, or an exception from the download, is
    // rethrown here and caught below.
    auto job = std::async(std::launch::async, [&] {
      return download_to_file(download_url, installer, DownloadOptions{settings.ca_file});
    });
    download_failure = job.get();
  } catch (const std::exception& e) {
    return CommandResult::error(std::string("Spawn error: ") + e.what());
  }
  if (download_failure) return CommandResult::error(*download_failure);

  // Errors from removing the installer are ignored, so the refusal reason is what the caller sees.
  if (auto rejected = verify_installer(download_url, installer, settings)) {
    std::error_code ignored;
    fs::remove(installer, ignored);
    return CommandResult::error("Update refused: " + *rejected);
  }

  // The script is written only after the installer passed verification.
  const fs::path script = settings.temp_folder / platform::updater_script_name();
  if (auto failure = write_script(script, platform::updater_script_text(*installer_text, *exe_text))) {
    return CommandResult::error("Failed to write launcher script: " + *failure);
  }
  if (!platform::path_to_utf8_exact(script)) return CommandResult::error("Bat path contains non-UTF8 characters");
  if (auto failure = platform::start_updater_script(script)) {
    return CommandResult::error("Failed to launch updater script: " + failure->reason);
  }

  // The installer replaces our files: leave without saving anything, from whatever thread this is.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Output buffered in stdio is flushed first because _Exit ends the process without running
  // atexit handlers or destructors, and need not flush streams.
  std::fflush(nullptr);
  std::_Exit(0);
}

// The executable is left unset ({}), so the running executable is the one restarted.
CommandResult install_update_silent(const std::string& download_url) {
  return install_update(download_url,
                        UpdateSettings{effective_publisher(), platform::temp_folder(), {}, test_ca_file()});
}

}  // namespace nodara::update
