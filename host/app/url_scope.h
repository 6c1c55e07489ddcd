#pragma once
// The HTTP plug-in's remote URL scope: "https://host/*" patterns whose host may
// start with "*." (any subdomain), plus optional exact extra origins.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nodara::host {

struct UrlPattern {
  std::string scheme;
  std::string host;  // lower case; "*.example.com" matches any subdomain, not the domain itself
  int port = 0;      // the scheme's default port when the pattern names none
};

class UrlScope {
 public:
  // Throws std::invalid_argument naming the bad entry.
  static UrlScope parse(const std::vector<std::string>& patterns, const std::vector<std::string>& extra_origins);
  bool allows(std::string_view url) const;
  const std::vector<UrlPattern>& patterns() const { return patterns_; }

 private:
  std::vector<UrlPattern> patterns_;
};

struct ParsedUrl {
  std::string scheme, host;
  int port = 0;
};
// Parses an absolute http(s) URL; nullopt when it is not one.
std::optional<ParsedUrl> parse_http_url(std::string_view url);

}  // namespace nodara::host
