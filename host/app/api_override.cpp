#include "app/api_override.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <stdexcept>

namespace nodara::host {
namespace {

using Check = std::optional<std::string> (*)(std::string_view);

// Each char goes through unsigned char, so bytes above 127 never reach tolower as negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Whole-URL match: no user info, query or fragment can slip another host in, and a
// backslash (a path separator to some URL parsers) is refused in the path.
const std::regex& loopback_pattern() {
  static const std::regex pattern(R"(^(https?)://(127\.0\.0\.1|\[::1\]|localhost)(:([0-9]{1,5}))?(/[^?#\\\s]*)?$)",
                                  std::regex::ECMAScript | std::regex::icase);
  return pattern;
}

// Five digits at most means stoi cannot overflow, but "99999" still matches the regex, so the
// range check rejects 0 and anything above 65535. Printing the port back through to_string drops
// leading zeros: ":08080" becomes ":8080".
std::optional<std::string> origin_part(const std::smatch& match) {
  std::string origin = lower(match[1].str());
  origin.append("://").append(lower(match[2].str()));
  if (match[4].matched) {
    const int port = std::stoi(match[4].str());
    if (port < 1 || port > 65535) return std::nullopt;
    origin.append(":").append(std::to_string(port));
  }
  return origin;
}

// Arguments are scanned from index 1, past the program name. The first "--flag value" or
// "--flag=value" wins, the environment is read only when no argument matches, and an empty
// environment value counts as unset.
std::optional<std::string> local_setting(const std::vector<std::string>& arguments, std::string_view flag,
                                         const char* env_name, const char* env_value, Check check,
                                         const char* expected) {
  auto checked = [&](const std::string& value, std::string_view source) {
    if (auto url = check(value)) return *url;
    throw std::invalid_argument(std::string(source) + " must be " + expected + ", not '" + value + "'");
  };
  const std::string prefix = std::string(flag) + "=";
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == flag) {
      // A bare flag as the last argument is an error and does not fall back to the environment.
      if (i + 1 >= arguments.size()) throw std::invalid_argument(std::string(flag) + " needs a URL");
      return checked(arguments[i + 1], flag);
    }
    if (arg.starts_with(prefix)) return checked(arg.substr(prefix.size()), flag);
  }
  if (env_value && *env_value) return checked(env_value, env_name);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> loopback_api_origin(std::string_view url) {
  std::smatch match;
  const std::string text(url);
  if (!std::regex_match(text, match, loopback_pattern())) return std::nullopt;
  if (match[5].matched && match[5].str() != "/") return std::nullopt;
  return origin_part(match);
}

std::optional<std::string> loopback_url(std::string_view url) {
  std::smatch match;
  const std::string text(url);
  if (!std::regex_match(text, match, loopback_pattern())) return std::nullopt;
  auto origin = origin_part(match);
  if (!origin) return std::nullopt;
  return *origin + (match[5].matched ? match[5].str() : "/");
}

// Expects a string shaped like loopback_url's result, which holds "://" and a "/" after the host,
// so the cut lands just before the path.
std::string origin_of(const std::string& loopback) {
  const auto authority = loopback.find("://") + 3;
  return loopback.substr(0, loopback.find('/', authority));
}

std::optional<std::string> api_url_override(const std::vector<std::string>& arguments, const char* env_value) {
  return local_setting(arguments, "--api-url", "NODARA_API_URL", env_value, &loopback_api_origin,
                       "an http(s) loopback origin such as http://127.0.0.1:8080 "
                       "(host 127.0.0.1, [::1] or localhost, no path)");
}

std::optional<std::string> discovery_url_override(const std::vector<std::string>& arguments, const char* env_value) {
  return local_setting(arguments, "--discovery-url", "NODARA_DISCOVERY_URL", env_value, &loopback_url,
                       "an http(s) loopback URL such as http://127.0.0.1:8080/.well-known/api-config.json "
                       "(host 127.0.0.1, [::1] or localhost, no user, query or fragment)");
}

}  // namespace nodara::host
