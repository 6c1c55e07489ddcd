#include "app/url_scope.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nodara::host {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Copies the part into a std::string and frees curl's copy; any error or missing part gives
// nullopt.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

bool host_matches(const std::string& pattern, const std::string& host) {
  if (pattern.starts_with("*.")) {
    // With ".example.com" as the suffix, "api.example.com" matches, but "example.com" is too short
    // and "badexample.com" lacks the dot.
    std::string_view suffix = std::string_view(pattern).substr(1);  // ".example.com"
    return host.size() > suffix.size() && host.ends_with(suffix);
  }
  return host == pattern;
}

}  // namespace

std::optional<ParsedUrl> parse_http_url(std::string_view text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  // An embedded NUL would cut the text that curl sees at c_str(), so such text is refused
  // outright.
  if (!url || text.find('\0') != std::string_view::npos) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  ParsedUrl parsed{lower(*scheme), lower(*host), std::atoi(port->c_str())};
  if (parsed.scheme != "http" && parsed.scheme != "https") return std::nullopt;
  return parsed;
}

UrlScope UrlScope::parse(const std::vector<std::string>& patterns, const std::vector<std::string>& extra_origins) {
  UrlScope scope;
  for (const auto& text : patterns) {
    // "https://HOST/*": the wildcard host is not a valid URL host, so split by hand.
    auto sep = text.find("://");
    if (sep == std::string::npos || text.size() < sep + 5 || !text.ends_with("/*"))
      throw std::invalid_argument("remote URL scope entry '" + text + "' is not of the form scheme://host/*");
    std::string_view whole(text);
    std::string scheme = lower(std::string(whole.substr(0, sep)));
    std::string host = lower(std::string(whole.substr(sep + 3, whole.size() - sep - 5)));
    // A wildcard host is checked through a stand-in subdomain.
    std::string probe = scheme;
    probe += "://";
    if (host.starts_with("*.")) probe += 'x';
    probe.append(host, host.starts_with("*.") ? 1 : 0);
    probe += '/';
    auto parsed = parse_http_url(probe);
    // Because ":" is refused, a pattern never carries its own port and always gets the scheme's
    // default.
    if (host.empty() || !parsed || host.find_first_of("/:@") != std::string::npos)
      throw std::invalid_argument("remote URL scope entry '" + text + "' does not name a valid host");
    scope.patterns_.push_back({scheme, host, parsed->port});
  }
  for (const auto& origin : extra_origins) {
    auto parsed = parse_http_url(origin + "/");
    if (!parsed) throw std::invalid_argument("extra HTTP origin '" + origin + "' is not an http(s) origin");
    scope.patterns_.push_back({parsed->scheme, parsed->host, parsed->port});
  }
  return scope;
}

bool UrlScope::allows(std::string_view url) const {
  auto parsed = parse_http_url(url);
  // A URL that is not absolute http(s) is refused, and an empty scope refuses every URL.
  if (!parsed) return false;
  return std::any_of(patterns_.begin(), patterns_.end(), [&](const UrlPattern& p) {
    return p.scheme == parsed->scheme && p.port == parsed->port && host_matches(p.host, parsed->host);
  });
}

}  // namespace nodara::host
