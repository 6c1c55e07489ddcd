#pragma once
#include <cstddef>
#include <string>

namespace nodara::host {

// `bytes` bytes from the system's random source as lower-case hex; throws when
// there is no random source (nothing that needs one may go on without it).
std::string random_token(std::size_t bytes = 24);

}  // namespace nodara::host
