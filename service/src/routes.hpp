#pragma once
#include "app.hpp"
#include "http/router.hpp"

namespace nodara::svc {

void addAuthRoutes(Router& r, App& app);
void addOAuthRoutes(Router& r, App& app);
void addProfileRoutes(Router& r, App& app);
void addStreamRoutes(Router& r, App& app);
void addSiteRoutes(Router& r, App& app);
// Serves the built interface for every non-API path (index.html as the fallback).
Handler webRootHandler(const std::string& root);

}  // namespace nodara::svc
