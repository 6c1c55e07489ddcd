#pragma once
// The interface files compiled into the executable, and how requests map to them.
#include "platform/desktop_platform.h"

#include <optional>
#include <span>
#include <string_view>

namespace nodara::host {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/logo.svg"
  std::string_view bytes;
};

// Sorted by path (generated at build time).
std::span<const EmbeddedFile> embedded_files();

std::string mime_type_for(std::string_view path);

// A request path to a file: "/" and unknown routes without a file extension get
// "index.html" (the interface routes on its own); unknown files are not found.
std::optional<ServedAsset> resolve_asset(std::span<const EmbeddedFile> files, std::string_view request_path);

}  // namespace nodara::host
