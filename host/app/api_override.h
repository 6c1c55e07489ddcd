#pragma once
// The local API address override: lets the desktop app talk to a companion
// service on this machine (`--api-url URL` or NODARA_API_URL). Only loopback
// origins are accepted, so a setting can never point the app at another host.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nodara::host {

// "scheme://host[:port]" in lower case for an http(s) origin on 127.0.0.1, [::1]
// or localhost (a single trailing "/" is allowed); nothing for anything else.
std::optional<std::string> loopback_api_origin(std::string_view url);

// The override from the command line (wins) or the environment value, nothing
// when neither is set. Throws std::invalid_argument with a readable message when
// the value is not a loopback origin or the flag has no value.
std::optional<std::string> api_url_override(const std::vector<std::string>& arguments, const char* env_value);

}  // namespace nodara::host
