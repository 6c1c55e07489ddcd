#pragma once
#include <string>

#include "http/router.hpp"

namespace nodara::svc {

// Serves the built interface for every non-API path (index.html as the fallback).
Handler webRootHandler(const std::string& root);

}  // namespace nodara::svc
