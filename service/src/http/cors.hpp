#pragma once
#include <string>
#include <vector>

namespace nodara::svc {

// The desktop page (scheme "nodara-app") and the configured web origins may call
// the API from a browser context, with the Authorization header; nobody else.
class CorsPolicy {
public:
  explicit CorsPolicy(std::vector<std::string> origins);
  bool allowed(const std::string& origin) const;

private:
  std::vector<std::string> origins_;
};

}  // namespace nodara::svc
