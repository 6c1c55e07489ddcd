#pragma once
// Whole-file UTF-8 text reads and writes with {reason} errors.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace nodara::scripts {

struct FileError {
  std::string reason;
};

// The file's text; a file that is not valid UTF-8 is an error.
std::variant<std::string, FileError> read_text_file(const std::filesystem::path& file);

// Replaces the whole file with the bytes as given (no BOM, no line-ending conversion).
std::optional<FileError> write_text_file(const std::filesystem::path& file, const std::string& content,
                                         bool must_be_new = false);

std::optional<FileError> create_folders(const std::filesystem::path& dir);

}  // namespace nodara::scripts
