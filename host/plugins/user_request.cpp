/*
 * Runs a request the user built, with one curl easy handle driven by its own multi handle on the
 * calling thread. reserve registers an id first. run then picks up that id's Running state and
 * publishes its multi handle, so cancel and cancel_all can set the flag and wake the poll; release
 * removes the id once the transfer ends. The Transfer callbacks collect the body up to
 * kMaxBodyBytes, the final response's status text and headers, and whether anything was sent. The
 * answer carries these with timings, and the body goes inline as base64 or, when large and a
 * handoff is set, through bodies_.
 */
#include "plugins/user_request.h"

#include "app/url_scope.h"
#include "crypto/base64.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace nodara::host {
namespace {

// The view is given length 3 so that it includes the NUL byte, where a plain literal would end.
bool has_line_break(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

struct Transfer {
  std::string body;
  bool truncated = false;
  std::atomic<bool> sent{false};
  std::vector<std::pair<std::string, std::string>> headers;
  std::string status_text;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // The subtraction relies on body.size() never going above kMaxBodyBytes, which the append of at
  // most room below keeps true.
  const size_t room = UserRequests::kMaxBodyBytes - t->body.size();
  if (n <= room) {
    t->body.append(data, n);
    return n;
  }
  // Keep what fits and stop the transfer: the rest would only be thrown away.
  t->body.append(data, room);
  t->truncated = true;
  // Returning less than n makes curl end the transfer with CURLE_WRITE_ERROR. run treats that as a
  // normal response when truncated is set.
  return 0;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // "HTTP/1.1 404 Not Found" gives the status text "Not Found". "HTTP/2 200" has no second space,
  // so its status text is empty.
  if (line.starts_with("HTTP/")) {  // a new response: after a redirect, or a final one after 100-continue
    // Clearing here means only the last response's headers are kept.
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

// Called once a connection is ready, right before a request goes out on it:
// from here on the server may have received (part of) the request.
int on_before_request(void* user, char*, char*, int, int) {
  // run reads this flag to tell "not sent" failures from "after sending" ones.
  static_cast<Transfer*>(user)->sent = true;
  return CURL_PREREQFUNC_OK;
}

// curl reports microseconds, so 1500 becomes 1.5. Negative differences are clamped to 0.
double ms(curl_off_t microseconds) { return static_cast<double>(std::max<curl_off_t>(microseconds, 0)) / 1000.0; }

Json timings(CURL* h) {
  auto time = [h](CURLINFO what) {
    curl_off_t value = 0;
    curl_easy_getinfo(h, what, &value);
    return value;
  };
  const curl_off_t dns = time(CURLINFO_NAMELOOKUP_TIME_T), connect = time(CURLINFO_CONNECT_TIME_T),
                   tls = time(CURLINFO_APPCONNECT_TIME_T), pre = time(CURLINFO_PRETRANSFER_TIME_T),
                   first = time(CURLINFO_STARTTRANSFER_TIME_T), total = time(CURLINFO_TOTAL_TIME_T),
                   redirect = time(CURLINFO_REDIRECT_TIME_T);
  // The curl marks are cumulative from the start of the transfer, so each phase is the difference
  // of two marks. tls is 0 for plain http, where the APPCONNECT mark stays 0.
  return Json{{"dns_ms", ms(dns)},
              {"connect_ms", ms(connect - dns)},
              {"tls_ms", tls > 0 ? ms(tls - connect) : 0.0},
              {"first_byte_ms", ms(first - pre)},
              {"download_ms", ms(total - first)},
              {"redirect_ms", ms(redirect)},
              {"total_ms", ms(total)}};
}

}  // namespace

UserRequest UserRequests::parse(const PluginArgs& args) {
  UserRequest request;
  request.url = args.string("url");
  // A URL that parses but contains CR, LF or NUL is refused as well.
  if (!parse_http_url(request.url) || has_line_break(request.url)) args.fail("url", "an absolute http or https URL");
  request.method = args.optional_string("method", "GET");
  // The method is upper-cased first, so "post" passes as "POST". After that only letters and '-'
  // are allowed.
  std::transform(request.method.begin(), request.method.end(), request.method.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (request.method.empty() || request.method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ-") != std::string::npos)
    args.fail("method", "an HTTP method name");
  if (const Json* headers = args.find("headers")) {
    if (!headers->is_array()) args.fail("headers", "a list of [name, value] pairs");
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        args.fail("headers", "a list of [name, value] pairs");
      std::string key = pair[0].get<std::string>(), value = pair[1].get<std::string>();
      if (key.empty() || has_line_break(key) || has_line_break(value) || key.find(':') != std::string::npos)
        args.fail("headers", "header names and values without line breaks");
      request.headers.emplace_back(std::move(key), std::move(value));
    }
  }
  // An empty body counts the same as no body. Any other body must be valid base64.
  if (auto body = args.optional_string("body"); !body.empty()) {
    auto decoded = crypto::base64_decode(body);
    if (!decoded) args.fail("body", "base64 text");
    request.body = std::move(*decoded);
  }
  // Negative timeouts are clamped to 0, which run treats as no overall timeout.
  if (args.find("timeoutMs")) request.timeout_ms = static_cast<long>(std::max(0LL, args.integer("timeoutMs")));
  request.follow_redirects = args.optional_bool("followRedirects", true);
  return request;
}

bool UserRequests::reserve(const std::string& id) {
  std::lock_guard lock(mutex_);
  // Answers false when the id is already reserved or running, so each id has at most one transfer.
  return running_.emplace(id, std::make_shared<Running>()).second;
}

bool UserRequests::cancel(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = running_.find(id);
  if (it == running_.end()) return false;
  it->second->cancelled = true;
  // multi is set only while run's transfer exists. The wakeup ends curl_multi_poll's wait at once.
  if (it->second->multi) curl_multi_wakeup(static_cast<CURLM*>(it->second->multi));
  return true;
}

void UserRequests::cancel_all() {
  std::lock_guard lock(mutex_);
  for (auto& [id, state] : running_) {
    state->cancelled = true;
    if (state->multi) curl_multi_wakeup(static_cast<CURLM*>(state->multi));
  }
}

void UserRequests::run(const std::string& id, const UserRequest& request, const Reply& reply) {
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  std::shared_ptr<Running> state;
  {
    std::lock_guard lock(mutex_);
    auto it = running_.find(id);
    if (it != running_.end()) state = it->second;
    // The handle is published under the mutex and only when both handles exist, so cancel sees
    // either a live handle or null.
    if (state && multi && easy) state->multi = multi.get();
  }
  // release clears the published handle before the handles are destroyed when run returns, so
  // cancel never wakes a freed multi handle.
  auto release = [&] {
    std::lock_guard lock(mutex_);
    running_.erase(id);
    if (state) state->multi = nullptr;
  };
  // Missing state means the id was never reserved or has already been released.
  if (!state || !multi || !easy) {
    release();
    return reply(false, "request not sent: cannot start a transfer");
  }

  Transfer transfer;
  char error[CURL_ERROR_SIZE] = "";
  curl_slist* headers = nullptr;
  bool has_expect = false;
  for (const auto& [k, v] : request.headers) {
    headers = curl_slist_append(headers, (k + ": " + v).c_str());
    std::string lower = k;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    has_expect = has_expect || lower == "expect";
  }
  // curl would hold large bodies back for a "100 Continue" that many servers never send.
  if (!has_expect) headers = curl_slist_append(headers, "Expect:");
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Both the first request and every redirect are limited to http and https.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // NOSIGNAL keeps curl from using signals, which matters because this runs on a worker thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // The empty string accepts every encoding curl supports and decodes the body, so body_bytes
  // counts decoded bytes.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_before_request);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
  if (request.timeout_ms > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  // A plain POST lets curl turn it into a GET on 301, 302 and 303, as browsers do; any other
  // method is named as such and kept on every hop.
  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else if (request.method != "GET" || !request.body.empty()) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (!request.body.empty() || request.method == "POST") {
    // curl is handed a pointer to request.body here, which stays alive because run holds the
    // request until it returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  curl_multi_add_handle(multi.get(), h);
  CURLcode rc = CURLE_OK;
  bool finished = false;
  // Each round runs the transfer, checks for a done message, then polls for up to 1 s. The
  // cancelled flag is checked before every round.
  while (!state->cancelled) {
    int active = 0;
    if (curl_multi_perform(multi.get(), &active) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    // There is only one handle on this multi handle, so the first DONE message belongs to this
    // transfer.
    if (CURLMsg* message = curl_multi_info_read(multi.get(), &queued); message && message->msg == CURLMSG_DONE) {
      rc = message->data.result;
      finished = true;
      break;
    }
    curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);  // cancel() wakes it at once
  }
  release();
  curl_multi_remove_handle(multi.get(), h);
  curl_slist_free_all(headers);

  const bool sent = transfer.sent;
  // Without a DONE message the reply reports a cancellation, worded by whether the request had
  // gone out.
  if (!finished) return reply(false, sent ? "request cancelled after sending" : "request cancelled before sending");
  // A write error caused by on_body stopping at the limit counts as a normal, truncated response.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.truncated)) {
    // curl's detailed error buffer is preferred; the generic text for rc is used only when the
    // buffer is empty.
    const std::string reason = *error ? error : curl_easy_strerror(rc);
    return reply(false, (sent ? "request failed after sending: " : "request not sent: ") + reason);
  }
  long status = 0, redirects = 0;
  char* final_url = nullptr;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final_url);
  Json header_list = Json::array();
  for (auto& [k, v] : transfer.headers) header_list.push_back(Json::array({k, v}));
  Json answer{{"status", status},
              {"status_text", transfer.status_text},
              {"url", final_url ? std::string(final_url) : request.url},
              {"headers", std::move(header_list)},
              {"body_bytes", transfer.body.size()},
              {"truncated", transfer.truncated},
              {"redirects", redirects},
              {"timings", timings(h)}};
  // Bodies above kInlineBodyBytes are handed to bodies_ and answered with a URL when a handoff
  // exists. Without a handoff, the body goes inline as base64 at any size.
  if (bodies_ && transfer.body.size() > kInlineBodyBytes) {
    answer["body_url"] = bodies_->hold(std::move(transfer.body));
  } else {
    answer["body"] = crypto::base64_encode(transfer.body);
  }
  reply(true, std::move(answer));
}

}  // namespace nodara::host
