#pragma once
#include "core/command_result.h"

#include <string>

namespace nodara::host {

// The start script that defines window.__NODARA_SHELL__ (see docs/bridge.md).
// `token` is this run's secret: the native side refuses messages without it.
// `config` becomes `__NODARA_SHELL__.config` (run-time settings such as `apiUrl`).
std::string bridge_script(const std::string& token, const nodara::Json& os_facts, const nodara::Json& app_facts,
                          const nodara::Json& config = nodara::Json::object());

}  // namespace nodara::host
