#pragma once
#include "group.hpp"

namespace nodara::svc {

// Health, discovery and the release notes for self-hosting.
std::unique_ptr<Group> makeSiteGroup(App& app);

}  // namespace nodara::svc
