// The API client's native request (http.user_request through the HTTP plug-in,
// answer built as the page receives it) against libcurl doing the same GET on a
// fresh handle, and against the curl program's own time_total; loopback server.
//   nodara-bench-user-request [REQUESTS]
#include "plugins/http_plugin.h"

#include <boost/asio/thread_pool.hpp>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "local_http_server.h"
#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using nodara::Json;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Sorts a copy and picks the element at floor(p times n), clamped to the last one; with 300
// samples p50 is index 150 and p90 is index 270.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Reports every byte as consumed so libcurl keeps the transfer going while the body is thrown
// away.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

int main(int argc, char** argv) {
  // Text or small arguments become 10 (atoi gives 0 for text); with no argument the count is 300.
  const int requests = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string body(1024, 'j');
  // Every request, whatever its path, gets a 200 with the same 1024-byte body.
  nodara::host::testing_http::LocalHttpServer server([&](const auto&, int fd) {
    nodara::host::testing_http::send_all(fd, nodara::host::testing_http::response(200, "OK", body));
  });
  const std::string url = server.url("/item");

  std::vector<double> plain, host, cli;
  boost::asio::thread_pool pool(4);
  nodara::host::HttpPlugin http(pool, nodara::host::UrlScope::parse({}, {}));
  for (int i = 0; i < requests; ++i) {
    auto start = Clock::now();
    // A new easy handle per request, cleaned up afterwards, so each libcurl timing includes
    // setting up its own connection.
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    plain.push_back(ms_since(start));

    start = Clock::now();
    // The main thread blocks on the promise, so this timing covers the plug-in's work on the pool
    // and the answer's hop back.
    std::promise<bool> answered;
    http.call("user_request", Json{{"url", url}, {"requestId", "bench-" + std::to_string(i)}},
              [&](bool ok, Json) { answered.set_value(ok); });
    // A failed request is reported, but its time is still kept.
    if (!answered.get_future().get()) std::fprintf(stderr, "a user request failed\n");
    host.push_back(ms_since(start));
  }
  // At most 50 runs, since each one starts a separate process.
  for (int i = 0; i < std::min(requests, 50); ++i) {
    auto run = nodara::platform::run_process("curl", {"-s", "-o", "/dev/null", "-w", "%{time_total}", url});
    // A run that yields no output is skipped, so cli can stay empty; the prints below check for
    // that.
    if (auto* out = std::get_if<nodara::platform::ProcessOutput>(&run)) cli.push_back(std::stod(out->stdout_text) * 1000.0);
  }
  std::printf("GET of a 1 KiB body on loopback, %d requests\n", requests);
  std::printf("libcurl, fresh handle:        p50 %.3f ms  p90 %.3f ms\n", percentile(plain, 0.5), percentile(plain, 0.9));
  if (!cli.empty())
    std::printf("curl program's time_total:    p50 %.3f ms  p90 %.3f ms\n", percentile(cli, 0.5), percentile(cli, 0.9));
  std::printf("http.user_request (plug-in):  p50 %.3f ms  p90 %.3f ms\n", percentile(host, 0.5), percentile(host, 0.9));
  std::printf("overhead over libcurl p50: %.3f ms; over curl's time_total p50: %.3f ms (target <= 5 ms)\n",
              percentile(host, 0.5) - percentile(plain, 0.5),
              cli.empty() ? 0.0 : percentile(host, 0.5) - percentile(cli, 0.5));
  return 0;
}
