#pragma once
// The main window capability: which plug-in operations the interface may call
// and the scopes that bound them. Checked before any plug-in code runs.
#include "app/url_scope.h"
#include "core/command_result.h"

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace nodara::host {

struct Scopes {
  std::vector<std::string> execute;  // bare program names, in the capability's order
  std::vector<std::string> spawn;
  std::regex open_pattern;
  UrlScope remote;
};

// The built-in scopes plus extra HTTP origins from the build, from
// NODARA_EXTRA_HTTP_ORIGINS and from `runtime_origins` (loopback origins only).
// Throws std::invalid_argument when the configuration is broken.
Scopes main_window_scopes(const std::vector<std::string>& runtime_origins = {});

// Nothing when allowed; otherwise the refusal text (starting "not allowed:").
std::optional<std::string> check_main_window(const Scopes& scopes, std::string_view plugin,
                                             std::string_view operation, const nodara::Json& args);

// Splits "a;b" origin lists, dropping empty entries and trailing slashes.
std::vector<std::string> split_origins(std::string_view list);

}  // namespace nodara::host
