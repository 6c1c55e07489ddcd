#pragma once
// What handlers see and answer. Handlers are plain functions Request -> Response;
// they signal failures by throwing ApiError, which becomes the error body.
#include <boost/beast/http.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace nodara::svc {

namespace http = boost::beast::http;
using nlohmann::json;

struct User;

struct Request {
  http::verb method = http::verb::get;
  std::string path;                               // as sent (percent-encoded), no query
  std::map<std::string, std::string> query;       // decoded query parameters
  std::unordered_map<std::string, std::string> params;  // path parameters from the route
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case names
  std::string body;
  std::string remoteIp;                           // the socket's peer
  std::string clientKey;                          // the client rate limits count against (see client_address.hpp)
  std::shared_ptr<const User> user;               // set by the router when the route's policy needs a session

  std::string header(std::string_view name) const;  // name in lower case; "" when absent
  std::string queryParam(const std::string& name) const;
};

// Hands the connection over to a server-sent-events stream.
struct StreamRequest {
  std::optional<std::string> userId;  // absent: the public stream
  std::int64_t lastEventId = -1;      // -1: no resume; else replay events after this id
};

struct Response {
  unsigned status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<StreamRequest> stream;

  static Response json(unsigned status, const nlohmann::json& body);
  static Response error(unsigned status, const std::string& message);
  static Response html(unsigned status, std::string body);
  static Response redirect(const std::string& location);
};

struct ApiError : std::runtime_error {
  ApiError(unsigned s, nlohmann::json b) : std::runtime_error("api error"), status(s), body(std::move(b)) {}
  unsigned status;
  nlohmann::json body;

  static ApiError message(unsigned status, const std::string& text) { return {status, {{"error", text}}}; }
  static ApiError field(unsigned status, const std::string& field, const std::string& text) {
    return {status, {{"errors", {{field, {text}}}}}};
  }
};

// The body as a JSON object; malformed JSON or a non-object answers 400.
nlohmann::json jsonBody(const Request& req);

// Reads optional typed fields from a JSON object; a wrong type answers 400 naming the field.
std::optional<std::string> optString(const nlohmann::json& body, const std::string& key);
std::optional<bool> optBool(const nlohmann::json& body, const std::string& key);
std::string requireString(const nlohmann::json& body, const std::string& key);

std::string percentDecode(std::string_view s, bool plusIsSpace);
std::string percentEncode(std::string_view s);

}  // namespace nodara::svc
