#pragma once
// Local service settings: let the desktop app talk to a companion service on this
// machine, either directly (`--api-url URL` or NODARA_API_URL) or through a local
// discovery document (`--discovery-url URL` or NODARA_DISCOVERY_URL). Only loopback
// addresses are accepted, so a setting can never point the app at another host.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nodara::host {

// "scheme://host[:port]" in lower case for an http(s) origin on 127.0.0.1, [::1]
// or localhost (a single trailing "/" is allowed); nothing for anything else.
std::optional<std::string> loopback_api_origin(std::string_view url);

// An http(s) URL on 127.0.0.1, [::1] or localhost with an optional path (no user
// info, query or fragment), scheme and host in lower case; nothing for anything else.
std::optional<std::string> loopback_url(std::string_view url);

// The part of a URL accepted by loopback_url up to the path: its origin.
std::string origin_of(const std::string& loopback);

// The override from the command line (wins) or the environment value, nothing
// when neither is set. Throws std::invalid_argument with a readable message when
// the value is not a loopback origin or the flag has no value.
std::optional<std::string> api_url_override(const std::vector<std::string>& arguments, const char* env_value);

// The same for the discovery document's address (`--discovery-url`, NODARA_DISCOVERY_URL).
std::optional<std::string> discovery_url_override(const std::vector<std::string>& arguments, const char* env_value);

}  // namespace nodara::host
