/*
 * Runs HTTP requests for the page through libcurl on a thread pool, in steps identified by a
 * numeric rid. fetch validates the arguments and stores a Request under a new rid. send performs
 * it once on the pool and replies with status, final URL and headers. read_body returns the saved
 * body as base64 and drops the entry, and cancel sets the flag that aborts the transfer and drops
 * it too. Redirects are followed one hop at a time so each target can be checked against the URL
 * scope. The destructor cancels everything and waits for pool jobs to finish.
 */
#include "plugins/http_plugin.h"

#include <boost/asio/post.hpp>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <variant>

#include "update/test_trust.h"

namespace nodara::host {

// Shared between the calling thread and a pool job. The flags are atomic for that reason, and
// response_body is written before done is set.
struct HttpPlugin::Request {
  std::string url, method, body;
  std::vector<std::pair<std::string, std::string>> headers;
  long timeout_ms = 0;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> sent{false};
  std::atomic<bool> done{false};
  // Filled by send:
  std::string response_body;
};

namespace {

// Hops are counted from 0, so at most 10 redirects are followed before the request fails.
constexpr int kMaxRedirects = 10;

std::string base64_encode(std::string_view data) {
  // The output needs 4 characters per started group of 3 bytes. For example, 5 bytes give 8
  // characters.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes. For example, 8 characters ending in one
  // '=' give n = 6, and the padding of 1 leaves 5 bytes.
  std::string out(3 * text.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

// CR, LF or NUL in a header name or value could end the header line early, so the fetch operation
// rejects them.
bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != std::string_view::npos; }

// Per-hop collector passed to the curl callbacks. Its request pointer lets the progress callback
// see cancellation.
struct Transfer {
  HttpPlugin::Request* request;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string status_text;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A new status line clears the collected headers, so only the final response's headers are kept.
  // "HTTP/1.1 200 OK" gives status_text "OK". "HTTP/2 200" has no second space and gives "".
  if (line.starts_with("HTTP/")) {  // a new response (after a redirect or 100-continue)
    t->headers.clear();
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    t->status_text = second == std::string_view::npos ? "" : std::string(line.substr(second + 1));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

// A nonzero return makes curl abort the transfer. The cancelled check after curl_easy_perform then
// reports it as cancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->request->cancelled ? 1 : 0;
}

// Performs the request, following redirects only while they stay inside the scope.
std::variant<Json, std::string> perform(HttpPlugin::Request& request, const UrlScope& scope) {
  std::string url = request.url;
  std::string method = request.method;
  bool send_body = !request.body.empty();
  // A fresh handle is used for each hop. Without CURLOPT_FOLLOWLOCATION, curl stops at a redirect,
  // and this loop decides whether to follow it.
  for (int hop = 0;; ++hop) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::string("request failed: cannot start a transfer");
    Transfer transfer{&request, {}, {}, {}};
    char error[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : request.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Disables signal-based timeouts, which libcurl requires when transfers run on several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // An empty string asks for every encoding curl supports, and the body arrives decompressed.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // Only the test build of the host installs an extra authority (its local HTTPS test site).
    if (const auto& ca = update::test_ca_file()) curl_easy_setopt(h, CURLOPT_CAINFO, ca->c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (request.timeout_ms > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    if (method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    else if (method != "GET") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (send_body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      // Setting POSTFIELDS switches curl to POST, so a GET that carries a body restores its method
      // name explicitly.
      if (method == "GET") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    }
    CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(headers);
    if (request.cancelled) return std::string("request cancelled");
    if (rc != CURLE_OK)
      return "request failed: " + std::string(*error ? error : curl_easy_strerror(rc));

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    // CURLINFO_REDIRECT_URL names the target curl would have followed. A 304 is a cache answer and
    // is returned like any other response.
    if (status >= 300 && status < 400 && location && status != 304) {
      if (hop >= kMaxRedirects) return std::string("request failed: too many redirects");
      if (!scope.allows(location))
        return "not allowed: redirect to '" + std::string(location) + "' is outside the remote URL scope";
      url = location;
      // Browsers turn a redirected POST into a GET for 301/302/303.
      if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
        if (method != "HEAD") method = "GET";
        send_body = false;
      }
      continue;
    }
    Json headers_json = Json::array();
    for (auto& [k, v] : transfer.headers) headers_json.push_back(Json::array({k, v}));
    request.response_body = std::move(transfer.body);
    return Json{{"status", status}, {"status_text", transfer.status_text}, {"url", url}, {"headers", headers_json}};
  }
}

}  // namespace

// Returns a shared copy under the lock, so the request stays alive in a job even after another
// thread erases the entry.
std::shared_ptr<HttpPlugin::Request> HttpPlugin::find(long long rid) {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(rid);
  return it == requests_.end() ? nullptr : it->second;
}

HttpPlugin::~HttpPlugin() {
  // Every request is flagged before waiting, so running transfers abort at their next progress
  // callback instead of running to completion.
  user_requests_.cancel_all();
  std::unique_lock lock(mutex_);
  for (auto& [rid, request] : requests_) request->cancelled = true;
  jobs_done_.wait(lock, [this] { return jobs_in_flight_ == 0; });
}

template <typename Job>
void HttpPlugin::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    ++jobs_in_flight_;
  }
  boost::asio::post(pool_, [this, job = std::move(job)]() mutable {
    job();
    std::lock_guard lock(mutex_);
    // The count falls under the same mutex the destructor waits on, so the wake-up cannot be
    // missed.
    if (--jobs_in_flight_ == 0) jobs_done_.notify_all();
  });
}

void HttpPlugin::call(const std::string& operation, const Json& json, Reply reply) {
  PluginArgs args("http", operation, json);
  if (operation == "fetch") {
    auto request = std::make_shared<Request>();
    request->url = args.string("url");
    request->method = args.optional_string("method", "GET");
    // The method is upper-cased and must then be made of letters and hyphens only. For example,
    // "patch" becomes "PATCH".
    std::transform(request->method.begin(), request->method.end(), request->method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (request->method.empty() || request->method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ-") != std::string::npos)
      args.fail("method", "an HTTP method name");
    if (const Json* headers = args.find("headers")) {
      if (!headers->is_array()) args.fail("headers", "a list of [name, value] pairs");
      for (const auto& pair : *headers) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
          args.fail("headers", "a list of [name, value] pairs");
        std::string key = pair[0].get<std::string>(), value = pair[1].get<std::string>();
        if (key.empty() || has_line_break(key) || has_line_break(value) || key.find(':') != std::string::npos)
          args.fail("headers", "header names and values without line breaks");
        request->headers.emplace_back(std::move(key), std::move(value));
      }
    }
    // An empty body sends nothing, so a non-empty body is what switches perform to sending data.
    if (auto body = args.optional_string("body"); !body.empty()) {
      auto decoded = base64_decode(body);
      if (!decoded) args.fail("body", "base64 text");
      request->body = std::move(*decoded);
    }
    // A negative timeout is clamped to 0, and 0 means no timeout is set.
    if (args.find("timeoutMs")) request->timeout_ms = static_cast<long>(std::max(0LL, args.integer("timeoutMs")));
    std::lock_guard lock(mutex_);
    // The rid is pre-incremented under the lock, so each fetch gets a number not used before in
    // this plugin.
    const long long rid = ++next_rid_;
    requests_[rid] = request;
    return reply(true, Json{{"rid", rid}});
  }

  if (operation == "user_request") {
    UserRequest request = UserRequests::parse(args);
    std::string id = args.string("requestId");
    if (id.empty()) args.fail("requestId", "a non-empty string");
    // reserve fails when the id is already running, which rejects a duplicate before any work is
    // queued.
    if (!user_requests_.reserve(id))
      return reply(false, "request not sent: a request with id '" + id + "' is already running");
    post([this, id, request = std::move(request), reply] { user_requests_.run(id, request, reply); });
    return;
  }
  if (operation == "cancel_user_request") return reply(true, user_requests_.cancel(args.string("requestId")));

  const long long rid = args.integer("rid");
  auto request = find(rid);
  if (!request) return reply(false, "no HTTP request with rid " + std::to_string(rid));
  if (operation == "send") {
    // exchange sets the flag and returns the old value in one step, so two concurrent sends on one
    // rid cannot both run.
    if (request->sent.exchange(true)) return reply(false, "HTTP request " + std::to_string(rid) + " was already sent");
    post([this, request, rid, reply] {
      auto result = perform(*request, scope_);
      if (auto* error = std::get_if<std::string>(&result)) {
        std::lock_guard lock(mutex_);
        // A failed or cancelled send drops the rid, so a later read_body reports that no request
        // with that rid exists.
        requests_.erase(rid);
        return reply(false, *error);
      }
      request->done = true;
      reply(true, std::get<Json>(std::move(result)));
    });
  } else if (operation == "read_body") {
    // done is set only after a successful perform, so the body is complete when this check passes.
    // Reading it ends the request.
    if (!request->done) return reply(false, "HTTP request " + std::to_string(rid) + " has no response yet");
    {
      std::lock_guard lock(mutex_);
      requests_.erase(rid);
    }
    reply(true, Json{{"body", base64_encode(request->response_body)}});
  } else if (operation == "cancel" || operation == "cancel_body") {
    // The flag reaches a transfer still running on the pool through the shared Request, even
    // though the entry is erased here.
    request->cancelled = true;
    std::lock_guard lock(mutex_);
    requests_.erase(rid);
    reply(true, nullptr);
  } else {
    reply(false, "unknown operation http." + operation);
  }
}

}  // namespace nodara::host
