#pragma once
// Silent update: download the new installer, check it comes from the publisher,
// hand it to a small updater script and end the application.
#include <filesystem>
#include <optional>
#include <string>

#include "core/command_result.h"

namespace nodara::update {

struct UpdateSettings {
  // Linux: the publisher's Ed25519 public key (PEM); Windows: the Authenticode signer's name.
  std::string publisher;
  std::filesystem::path temp_folder;
  // The executable the updater restarts; unset: the running one.
  std::optional<std::filesystem::path> executable;
  // Trust anchor of a test server's certificate; unset in the product.
  std::optional<std::filesystem::path> ca_file;
};

// Answers only on failure: on success the process ends with code 0 and this never returns.
CommandResult install_update(const std::string& download_url, const UpdateSettings& settings);

// The command: the publisher from the build settings, the OS's temporary folder.
CommandResult install_update_silent(const std::string& download_url);

// The publisher identity compiled in (NODARA_UPDATE_PUBLISHER).
const std::string& configured_publisher();

}  // namespace nodara::update
