#pragma once
// Session tokens: compact JWS with HS256.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace nodara::svc {

class Jwt {
public:
  explicit Jwt(std::string key) : key_(std::move(key)) {}
  // Adds "iat" and "exp" (now + ttl) to the claims.
  std::string sign(nlohmann::json claims, std::int64_t ttlSeconds, std::int64_t nowSeconds) const;
  // The claims of a token with a valid signature that has not expired.
  std::optional<nlohmann::json> verify(const std::string& token, std::int64_t nowSeconds) const;

private:
  std::string key_;
};

std::int64_t nowSeconds();

}  // namespace nodara::svc
