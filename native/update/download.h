#pragma once
// HTTPS downloads for the updater (libcurl). Only https is spoken, redirects included.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace nodara::update {

struct DownloadOptions {
  // Extra trust anchor for a test server's self-signed certificate; unset in the product.
  std::optional<std::filesystem::path> ca_file;
};

// Streams the body into `file`. The error is the whole CommandError text:
// "Download failed: …", "Cannot create temp file: …" or "Failed to write installer: …".
std::optional<std::string> download_to_file(const std::string& url, const std::filesystem::path& file,
                                            const DownloadOptions& options);

// A small body held in memory (at most `limit` bytes); the error is the client's description.
std::variant<std::string, std::string> download_small(const std::string& url, size_t limit,
                                                      const DownloadOptions& options);

}  // namespace nodara::update
