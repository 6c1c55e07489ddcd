#include "app/api_override.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <stdexcept>

namespace nodara::host {
namespace {

constexpr std::string_view kFlag = "--api-url";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string checked(const std::string& value, const char* source) {
  if (auto origin = loopback_api_origin(value)) return *origin;
  throw std::invalid_argument(std::string(source) +
                              " must be an http(s) loopback origin such as http://127.0.0.1:8080 "
                              "(host 127.0.0.1, [::1] or localhost, no path), not '" +
                              value + "'");
}

}  // namespace

std::optional<std::string> loopback_api_origin(std::string_view url) {
  // Whole-origin match: no user info, path, query or fragment can slip another host in.
  static const std::regex pattern(R"(^(https?)://(127\.0\.0\.1|\[::1\]|localhost)(:([0-9]{1,5}))?/?$)",
                                  std::regex::ECMAScript | std::regex::icase);
  std::smatch match;
  const std::string text(url);
  if (!std::regex_match(text, match, pattern)) return std::nullopt;
  std::string origin = lower(match[1].str()) + "://" + lower(match[2].str());
  if (match[4].matched) {
    const int port = std::stoi(match[4].str());
    if (port < 1 || port > 65535) return std::nullopt;
    origin += ":" + std::to_string(port);
  }
  return origin;
}

std::optional<std::string> api_url_override(const std::vector<std::string>& arguments, const char* env_value) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == kFlag) {
      if (i + 1 >= arguments.size()) throw std::invalid_argument("--api-url needs a URL");
      return checked(arguments[i + 1], "--api-url");
    }
    if (arg.starts_with(std::string(kFlag) + "=")) return checked(arg.substr(kFlag.size() + 1), "--api-url");
  }
  if (env_value && *env_value) return checked(env_value, "NODARA_API_URL");
  return std::nullopt;
}

}  // namespace nodara::host
