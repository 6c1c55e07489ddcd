/*
 * Signs and checks HS256 session tokens over the claims JSON with the instance key.
 */
#include "access/jwt.hpp"

#include <chrono>

#include "util/random.hpp"

namespace nodara::svc {

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Jwt::sign(nlohmann::json claims, std::int64_t ttlSeconds, std::int64_t now) const {
  claims["iat"] = now;
  claims["exp"] = now + ttlSeconds;
  // The header never changes, so its encoding is computed once.
  static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  std::string input = header + "." + base64UrlEncode(claims.dump());
  return input + "." + base64UrlEncode(hmacSha256(key_, input));
}

std::optional<nlohmann::json> Jwt::verify(const std::string& token, std::int64_t now) const {
  auto d1 = token.find('.');
  if (d1 == std::string::npos) return std::nullopt;
  auto d2 = token.find('.', d1 + 1);
  // Exactly three parts are accepted; a third dot rejects the token.
  if (d2 == std::string::npos || token.find('.', d2 + 1) != std::string::npos) return std::nullopt;
  std::string sig;
  if (!base64UrlDecode(token.substr(d2 + 1), sig)) return std::nullopt;
  // The signature over header.payload is checked before either part is decoded or parsed.
  if (!constantTimeEquals(sig, hmacSha256(key_, token.substr(0, d2)))) return std::nullopt;
  std::string headerText, payloadText;
  if (!base64UrlDecode(token.substr(0, d1), headerText) || !base64UrlDecode(token.substr(d1 + 1, d2 - d1 - 1), payloadText))
    return std::nullopt;
  auto header = nlohmann::json::parse(headerText, nullptr, false);
  // Parsing with exceptions off yields a discarded value on bad JSON, which fails the object
  // check.
  if (!header.is_object() || header.value("alg", "") != "HS256") return std::nullopt;
  auto claims = nlohmann::json::parse(payloadText, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  auto exp = claims.find("exp");
  // exp equal to now already counts as expired: exp 100 at now 100 is rejected.
  if (exp == claims.end() || !exp->is_number_integer() || exp->get<std::int64_t>() <= now) return std::nullopt;
  auto sub = claims.find("sub");
  if (sub == claims.end() || !sub->is_string()) return std::nullopt;
  return claims;
}

}  // namespace nodara::svc
