#pragma once
#include "platform/desktop_platform.h"

#include <webkit2/webkit2.h>

namespace nodara::host {

// Serves the resolver's files on scheme://… as a secure, CORS-enabled origin.
void register_embedded_scheme(WebKitWebContext* context, const std::string& scheme, AssetResolver resolver);

}  // namespace nodara::host
