#pragma once
#include "group.hpp"

namespace nodara::svc {

// /version.json and the staff endpoint that announces a release.
std::unique_ptr<Group> makeReleasesGroup(App& app);

}  // namespace nodara::svc
