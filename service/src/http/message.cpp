/*
 * Helpers shared by handlers: header and query lookup on Request, the Response factories, strict
 * typed reads of a JSON body that throw ApiError with status 400, and the percent-coding used by
 * routing and query parsing.
 */
#include "http/message.hpp"

#include <cctype>

namespace nodara::svc {

// A linear, exact-case scan that returns the first match; headers are stored lower-cased, so
// callers must pass lower-case names.
std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return {};
}

std::string Request::queryParam(const std::string& name) const {
  auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

Response Response::json(unsigned status, const nlohmann::json& body) {
  Response r;
  r.status = status;
  // The replace handler substitutes invalid UTF-8 instead of throwing during serialisation.
  r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Response Response::error(unsigned status, const std::string& message) { return json(status, {{"error", message}}); }

Response Response::html(unsigned status, std::string body) {
  Response r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = std::move(body);
  return r;
}

// The body stays empty; the target travels only in Location.
Response Response::redirect(const std::string& location) {
  Response r;
  r.status = 302;
  r.contentType = "text/plain; charset=utf-8";
  r.headers.emplace_back("Location", location);
  return r;
}

nlohmann::json jsonBody(const Request& req) {
  // An empty body reads as {}, so handlers whose fields are all optional accept it.
  if (req.body.empty()) return nlohmann::json::object();
  // Parses without exceptions; a failure yields a discarded value, which is checked next.
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  if (j.is_discarded()) throw ApiError::message(400, "Malformed JSON body.");
  if (!j.is_object()) throw ApiError::message(400, "The request body must be a JSON object.");
  return j;
}

std::optional<std::string> optString(const nlohmann::json& body, const std::string& key) {
  auto it = body.find(key);
  // JSON null counts the same as a missing key.
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ApiError::field(400, key, "The " + key + " field must be a string.");
  return it->get<std::string>();
}

std::optional<bool> optBool(const nlohmann::json& body, const std::string& key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw ApiError::field(400, key, "The " + key + " field must be true or false.");
  return it->get<bool>();
}

std::string requireString(const nlohmann::json& body, const std::string& key) {
  auto v = optString(body, key);
  // An empty string counts as missing.
  if (!v || v->empty()) throw ApiError::field(400, key, "The " + key + " field is required.");
  return *v;
}

std::string percentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a % followed by two hex digits is decoded: "%41" gives "A", while "%zz" or a trailing
    // "%4" are copied literally.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else if (plusIsSpace && s[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string percentEncode(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Only unreserved characters pass; every other byte, non-ASCII UTF-8 bytes included, becomes
    // %XX, so a space becomes "%20".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

}  // namespace nodara::svc
