/*
 * Tests the user_request and cancel_user_request operations of HttpPlugin against a local HTTP
 * server, whose answers serve picks by path. UserRequestTest turns the plugin's callback replies
 * into blocking calls with a bound and turns ArgumentError thrown by http.call into failed
 * replies, so every test sees a (success, value) pair. Request bodies go out base64 encoded.
 * Response bodies come back either inline as base64 or, above UserRequests::kInlineBodyBytes,
 * through a one-time address held by ResponseHandoff, which body reads back. The tests cover
 * methods and headers, redirects, large and truncated bodies, cancelling mid-transfer, reporting
 * whether a failed request went out, argument checks and duplicate request ids.
 */
#include "plugins/http_plugin.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <condition_variable>
#include <optional>

#include "crypto/base64.h"
#include "local_http_server.h"

namespace nodara::host {
namespace {

using namespace std::chrono_literals;
using testing_http::LocalHttpServer;
using testing_http::response;
using testing_http::send_all;
// Upper bound on every wait for an answer.
constexpr auto kBound = 30s;

std::string b64(const std::string& text) { return crypto::base64_encode(text); }
// Bad base64 yields a marker text, so a comparison fails readably instead of throwing.
std::string unb64(const Json& text) { return crypto::base64_decode(text.get<std::string>()).value_or("<bad base64>"); }

// What the stand-in server answers, by path.
void serve(const testing_http::Request& request, int fd, std::atomic<bool>& slow_started) {
  const std::string& path = request.target;
  // /echo answers the method, content type and body joined by '|': a POST of "x" with no content
  // type comes back as "POST||x".
  if (path == "/echo") {
    std::string type = request.headers.count("content-type") ? request.headers.at("content-type") : "";
    // The X-Echo header lets tests check that response headers are passed through.
    send_all(fd, response(200, "OK", request.method + "|" + type + "|" + request.body, {{"X-Echo", "yes"}}));
  } else if (path == "/missing") {
    send_all(fd, response(404, "Not Found", "not here"));
  } else if (path == "/redirect") {
    send_all(fd, response(302, "Found", "", {{"Location", "/echo"}}));
  } else if (path == "/see-other") {
    send_all(fd, response(303, "See Other", "", {{"Location", "/echo"}}));
  } else if (path == "/size") {
    // Answers only the length of the received body, so a large upload is checked without echoing
    // it back.
    send_all(fd, response(200, "OK", std::to_string(request.body.size())));
  } else if (path.starts_with("/bytes/")) {
    // substr(7) skips "/bytes/", so /bytes/12 answers twelve 'x' bytes.
    send_all(fd, response(200, "OK", std::string(std::stoul(path.substr(7)), 'x')));
  } else if (path == "/slow") {
    // A body that trickles in for far longer than any test waits.
    send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
    // Set after the headers are sent, so the cancel test knows the transfer has begun.
    slow_started = true;
    // Sends one byte every 20 ms and stops once a send fails, for instance after the client has
    // closed the connection.
    for (int i = 0; i < 100000 && send_all(fd, "x"); ++i) std::this_thread::sleep_for(20ms);
  } else if (path == "/hang-up") {
    // Reads the request, then closes without an answer.
  } else {
    // Any other path gets a 500 whose body names the path, so a wrong address is visible in the
    // failure.
    send_all(fd, response(500, "Unexpected", path));
  }
}

class UserRequestTest : public ::testing::Test {
 protected:
  std::pair<bool, Json> call(const std::string& operation, Json args) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::pair<bool, Json>> answer;
    start(operation, std::move(args), [&](bool ok, Json value) {
      std::lock_guard lock(mutex);
      answer.emplace(ok, std::move(value));
      done.notify_all();
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(done.wait_for(lock, kBound, [&] { return answer.has_value(); })) << "no answer to http." << operation;
    return answer.value_or(std::make_pair(false, Json("no answer")));
  }
  // An ArgumentError thrown synchronously by http.call is handed to reply as a failure carrying
  // its message, so tests compare the same (success, value) pair for argument errors as for other
  // failures.
  void start(const std::string& operation, Json args, Reply reply) {
    try {
      http.call(operation, args, reply);
    } catch (const ArgumentError& error) {
      reply(false, error.message);
    }
  }
  Json request(const std::string& path, Json extra = Json::object()) {
    extra["url"] = server.url(path);
    // Unless the caller gives an id, each request gets a new one, such as "1-request", because two
    // running requests cannot share an id.
    if (!extra.contains("requestId")) extra["requestId"] = std::to_string(++next_id).append("-request");
    auto [ok, value] = call("user_request", extra);
    EXPECT_TRUE(ok) << value.dump();
    // A failure returns an empty object, so later field lookups simply fail their expectations.
    return ok ? value : Json::object();
  }

  // The body, whether it came inside the answer or was handed over at the address it names.
  std::string body(const Json& answer) {
    if (!answer.contains("body_url")) return unb64(answer.at("body"));
    const std::string url = answer["body_url"];
    auto piece = bodies.read(url.substr(std::string_view("nodara-app://localhost").size()));
    return piece ? piece->bytes->substr(piece->offset, piece->length) : "<nothing at " + url + ">";
  }

  // Written by server threads and read by the test thread, hence atomic.
  std::atomic<bool> slow_started{false};
  // The server is declared before the plugin, so it is built first and destroyed last.
  LocalHttpServer server{[this](const testing_http::Request& r, int fd) { serve(r, fd, slow_started); }};
  boost::asio::thread_pool pool{4};
  ResponseHandoff bodies{"nodara-app://localhost"};
  HttpPlugin http{pool, UrlScope::parse({}, {}), &bodies};  // an empty scope: user requests do not depend on it
  int next_id = 0;
};

TEST_F(UserRequestTest, EveryMethodWithItsBodyReachesTheServerAsSent) {
  // Five bytes including NUL, 0xff, CR and LF; the explicit length keeps the leading NUL in the
  // string.
  const std::string binary("\x00\x01\xff\r\n", 5);
  const struct {
    const char* method;
    std::string body;
    const char* type;
  } cases[] = {
      {"GET", "", ""},
      {"POST", R"({"name":"nodara"})", "application/json"},
      {"PUT", "plain text", "text/plain"},
      {"PATCH", binary, "application/octet-stream"},
      {"DELETE", "id=7", "application/x-www-form-urlencoded"},
      {"OPTIONS", "", ""},
      {"get", "body on a GET", "text/plain"},
  };
  for (const auto& c : cases) {
    Json args{{"method", c.method}};
    // The content type is sent as a [name, value] header pair only when the case has one.
    if (*c.type) args["headers"] = Json::array({Json::array({"Content-Type", c.type})});
    if (!c.body.empty()) args["body"] = b64(c.body);
    Json answer = request("/echo", args);
    std::string method = c.method;
    // The lowercase "get" case must arrive as "GET", so the expected method is uppercased.
    for (auto& ch : method) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(answer["status"], 200) << c.method;
    EXPECT_EQ(body(answer), method + "|" + c.type + "|" + c.body) << c.method;
    EXPECT_EQ(answer["truncated"], false);
    EXPECT_TRUE(std::find(answer["headers"].begin(), answer["headers"].end(), Json::array({"X-Echo", "yes"})) !=
                answer["headers"].end());
    // Every timing phase must be present and non-negative, including tls_ms on this plain http
    // connection.
    for (const char* phase : {"dns_ms", "connect_ms", "tls_ms", "first_byte_ms", "download_ms", "redirect_ms", "total_ms"}) {
      ASSERT_TRUE(answer["timings"][phase].is_number()) << phase;
      EXPECT_GE(answer["timings"][phase].get<double>(), 0.0) << phase;
    }
    EXPECT_GE(answer["timings"]["total_ms"].get<double>(), answer["timings"]["first_byte_ms"].get<double>());
  }
  // HEAD must give an empty body.
  Json head = request("/echo", {{"method", "HEAD"}});
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(body(head), "");
}

TEST_F(UserRequestTest, ANotFoundIsAnAnswerNotAFailure) {
  Json answer = request("/missing");
  EXPECT_EQ(answer["status"], 404);
  EXPECT_EQ(answer["status_text"], "Not Found");
  EXPECT_EQ(body(answer), "not here");
}

TEST_F(UserRequestTest, RedirectsAreFollowedUnlessAskedNotTo) {
  Json followed = request("/redirect");
  EXPECT_EQ(followed["status"], 200);
  // url reports the address after redirects, and redirects counts the hops.
  EXPECT_EQ(followed["url"], server.url("/echo"));
  EXPECT_EQ(followed["redirects"], 1);
  // "GET||" means a GET with no content type and no body.
  EXPECT_EQ(body(followed), "GET||");
  // A 303 turns the POST into a GET, as browsers do.
  Json see_other = request("/see-other", {{"method", "POST"}, {"body", b64("x")}});
  EXPECT_EQ(body(see_other), "GET||");
  // With followRedirects false, the 302 itself is the answer.
  Json kept = request("/redirect", {{"followRedirects", false}});
  EXPECT_EQ(kept["status"], 302);
  EXPECT_EQ(kept["redirects"], 0);
}

TEST_F(UserRequestTest, FiveMegabytesGoOutAndComeBackWhole) {
  const std::string big(5 * 1024 * 1024, 'b');
  EXPECT_EQ(body(request("/size", {{"method", "POST"}, {"body", b64(big)}})), std::to_string(big.size()));
  Json down = request("/bytes/" + std::to_string(big.size()));
  // body_bytes counts the decoded bytes.
  EXPECT_EQ(down["body_bytes"], big.size());
  EXPECT_EQ(body(down), std::string(big.size(), 'x'));
  EXPECT_EQ(down["truncated"], false);
}

// Large bodies stay out of the bridge answer: the page fetches them from a one-time address.
TEST_F(UserRequestTest, BodiesOverTheInlineSizeAreHandedOverByAddress) {
  // Sizes 0, exactly the inline limit and one byte over it: only the last goes by address.
  for (std::size_t size : {std::size_t{0}, UserRequests::kInlineBodyBytes, UserRequests::kInlineBodyBytes + 1}) {
    Json answer = request("/bytes/" + std::to_string(size));
    const bool by_address = size > UserRequests::kInlineBodyBytes;
    EXPECT_EQ(answer.contains("body_url"), by_address) << size;
    EXPECT_EQ(answer.contains("body"), !by_address) << size;
    EXPECT_EQ(answer["body_bytes"], size);
    EXPECT_EQ(body(answer), std::string(size, 'x')) << size;
  }
  // Nothing is held once every body has been read, so each address is released after one read.
  EXPECT_EQ(bodies.held_bytes(), 0u);
}

TEST_F(UserRequestTest, BodiesOverFiftyMegabytesAreCutAndFlagged) {
  // Asks for 1 MiB more than kMaxBodyBytes; the status stays 200, but the body is cut to exactly
  // kMaxBodyBytes and flagged as truncated.
  Json answer = request("/bytes/" + std::to_string(UserRequests::kMaxBodyBytes + 1024 * 1024));
  EXPECT_EQ(answer["status"], 200);
  EXPECT_EQ(answer["truncated"], true);
  EXPECT_EQ(answer["body_bytes"], UserRequests::kMaxBodyBytes);
  EXPECT_EQ(body(answer).size(), UserRequests::kMaxBodyBytes);
}

TEST_F(UserRequestTest, CancelEndsASlowResponseMidTransfer) {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::pair<bool, Json>> answer;
  // start instead of call, so the test thread stays free to cancel while the request runs.
  start("user_request", {{"url", server.url("/slow")}, {"requestId", "slow-1"}}, [&](bool ok, Json value) {
    std::lock_guard lock(mutex);
    answer.emplace(ok, std::move(value));
    done.notify_all();
  });
  // Polls for up to 3000 × 10 ms, or 30 seconds.
  for (int i = 0; i < 3000 && !slow_started; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(slow_started) << "the slow response never started";
  // cancel_user_request answers true when it found the running request.
  EXPECT_EQ(call("cancel_user_request", {{"requestId", "slow-1"}}), std::make_pair(true, Json(true)));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, kBound, [&] { return answer.has_value(); })) << "the cancelled request never ended";
  }
  // The failure says "after sending" because the request had already reached the server.
  EXPECT_EQ(*answer, std::make_pair(false, Json("request cancelled after sending")));
  // A second cancel answers false, since the request is no longer registered.
  EXPECT_EQ(call("cancel_user_request", {{"requestId", "slow-1"}}), std::make_pair(true, Json(false)));
}

// The page sends a request again through its own fetch only when nothing of it went out.
TEST_F(UserRequestTest, FailuresTellWhetherTheRequestWentOut) {
  int closed_port;
  {
    // A server started and stopped only to get a port whose listener has since closed.
    LocalHttpServer gone([](const testing_http::Request&, int) {});
    closed_port = std::stoi(gone.url("").substr(std::string("http://127.0.0.1:").size()));
  }
  auto refused = call("user_request", {{"url", "http://127.0.0.1:" + std::to_string(closed_port) + "/x"},
                                       {"method", "POST"},
                                       {"requestId", "refused"}});
  EXPECT_FALSE(refused.first);
  // The connection is refused before anything is sent, so the message starts with "request not
  // sent: ".
  EXPECT_TRUE(refused.second.get<std::string>().starts_with("request not sent: ")) << refused.second;

  const int before = server.requests_seen();
  auto hung_up = call("user_request", {{"url", server.url("/hang-up")}, {"method", "POST"}, {"body", b64("once")},
                                       {"requestId", "hang-up"}});
  EXPECT_FALSE(hung_up.first);
  EXPECT_TRUE(hung_up.second.get<std::string>().starts_with("request failed after sending: ")) << hung_up.second;
  // requests_seen grew by exactly one, so the POST was not sent again after the hang-up.
  EXPECT_EQ(server.requests_seen(), before + 1) << "the POST reached the server more than once";
}

TEST_F(UserRequestTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  // Cases: a file URL, a method with CR LF in it, a header value with a line break, body text that
  // is not base64, and a requestId that is missing or empty.
  const std::pair<Json, const char*> cases[] = {
      {{{"url", "file:///etc/passwd"}, {"requestId", "a"}},
       "invalid argument 'url' for http.user_request: expected an absolute http or https URL"},
      {{{"url", server.url("/echo")}, {"requestId", "a"}, {"method", "GET /x HTTP/1.1\r\n"}},
       "invalid argument 'method' for http.user_request: expected an HTTP method name"},
      {{{"url", server.url("/echo")}, {"requestId", "a"}, {"headers", Json::array({Json::array({"X-A", "1\r\nX-B: 2"})})}},
       "invalid argument 'headers' for http.user_request: expected header names and values without line breaks"},
      {{{"url", server.url("/echo")}, {"requestId", "a"}, {"body", "not base64!"}},
       "invalid argument 'body' for http.user_request: expected base64 text"},
      {{{"url", server.url("/echo")}}, "invalid argument 'requestId' for http.user_request: expected a string"},
      {{{"url", server.url("/echo")}, {"requestId", ""}},
       "invalid argument 'requestId' for http.user_request: expected a non-empty string"},
  };
  for (const auto& [args, text] : cases) EXPECT_EQ(call("user_request", args), std::make_pair(false, Json(text))) << args;
  // None of these requests reached the server.
  EXPECT_EQ(server.requests_seen(), 0);
}

TEST_F(UserRequestTest, AnIdCanOnlyBeUsedByOneRunningRequest) {
  // The slow request keeps the id "same" in use while the second request is tried.
  start("user_request", {{"url", server.url("/slow")}, {"requestId", "same"}}, [](bool, Json) {});
  auto second = call("user_request", {{"url", server.url("/echo")}, {"requestId", "same"}});
  // The second request reports "request not sent", since nothing of it went out.
  EXPECT_EQ(second, std::make_pair(false, Json("request not sent: a request with id 'same' is already running")));
  // Cancelling frees the id and ends the slow transfer before the fixture is torn down.
  call("cancel_user_request", {{"requestId", "same"}});
}

}  // namespace
}  // namespace nodara::host
