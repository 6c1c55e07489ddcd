#pragma once
// A project's team secrets: members' public keys, and envelopes addressed to each member.
#include <memory>

#include "group.hpp"

namespace nodara::svc {

std::unique_ptr<Group> makeSecretsGroup(App& app);

}  // namespace nodara::svc
