#pragma once
#include "group.hpp"

namespace nodara::svc {

// Stream tickets and the two event streams.
std::unique_ptr<Group> makeEventsGroup(App& app);

}  // namespace nodara::svc
