#pragma once
#include "group.hpp"

namespace nodara::svc {

// The signed-in user's profile and public key.
std::unique_ptr<Group> makeProfileGroup(App& app);

}  // namespace nodara::svc
