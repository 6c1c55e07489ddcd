/*
 * Downloads over HTTPS with libcurl, either into a file or into a bounded string in memory.
 * new_handle builds a handle that speaks only https, follows redirects, treats HTTP error statuses
 * as failures and fills the caller's error buffer. Each download then attaches a sink and a write
 * callback and runs the transfer. Error text comes from the buffer when curl filled it, otherwise
 * from curl's text for the code. The file sink creates its file only when the first body bytes
 * arrive, and records its own failure, which takes precedence over curl's result.
 */
#include "update/download.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/os_error.h"
#include "platform/private_file.h"

namespace nodara::update {
namespace {

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Curl = std::unique_ptr<CURL, CurlFree>;

Curl new_handle(const std::string& url, const DownloadOptions& options, char* error_buffer) {
  // Global init runs once per process before the first handle is made, and std::call_once keeps
  // concurrent first calls from racing.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Curl curl(curl_easy_init());
  if (!curl) return nullptr;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // Both the first request and every redirect target are limited to https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);  // status 400 and above is a failed request
  // Stops curl from using signals, which matters when transfers run on threads other than the main
  // one.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The buffer must outlive the transfer; both callers declare it before the handle, so it is
  // destroyed after the handle.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  if (options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->string().c_str());
  return curl;
}

std::string describe(CURLcode code, const char* error_buffer) {
  // An empty buffer means curl gave no details, so the generic text for the code is used instead.
  return error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
}

// Opens the installer file when the first body bytes arrive, so a refused
// request leaves no file behind.
struct FileSink {
  std::filesystem::path path;
  std::FILE* file = nullptr;
  std::optional<std::string> failure;  // full CommandError text

  bool open() {
    // Calls after the first successful open do nothing, so every write callback can call open.
    if (file) return true;
    auto created = platform::create_private_file(path);
    if (auto* ec = std::get_if<std::error_code>(&created)) {
      failure = "Cannot create temp file: " + platform::os_error_reason(*ec);
      return false;
    }
    file = std::get<std::FILE*>(created);
    return true;
  }
  ~FileSink() {
    if (file) std::fclose(file);
  }
};

size_t write_to_file(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  // Returning a count other than n makes curl abort with a write error; the sink's failure text
  // then wins over curl's code.
  if (!sink->open()) return 0;
  const size_t n = size * count;
  errno = 0;
  if (std::fwrite(data, 1, n, sink->file) != n) {
    sink->failure = "Failed to write installer: " +
                    platform::os_error_reason(std::error_code(errno, std::generic_category()));
    return 0;
  }
  return n;
}

struct MemorySink {
  std::string data;
  size_t limit;
};

size_t write_to_memory(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<MemorySink*>(user);
  const size_t n = size * count;
  // A body over the limit aborts the transfer. For example, with limit 1000, 900 bytes held and a
  // 200-byte chunk arriving, 1100 > 1000, so the callback returns 0 and curl reports a write
  // error.
  if (sink->data.size() + n > sink->limit) return 0;
  sink->data.append(data, n);
  return n;
}

}  // namespace

std::optional<std::string> download_to_file(const std::string& url, const std::filesystem::path& file,
                                            const DownloadOptions& options) {
  char error_buffer[CURL_ERROR_SIZE] = {};
  Curl curl = new_handle(url, options, error_buffer);
  if (!curl) return "Download failed: the HTTP client could not start";
  FileSink sink;
  sink.path = file;
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_to_file);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl.get());
  // Checked first because a transfer aborted by the sink also leaves code set to curl's write
  // error.
  if (sink.failure) return sink.failure;
  if (code != CURLE_OK) {
    // Once body bytes arrived, a broken transfer is a failed write of the installer.
    return (sink.file ? "Failed to write installer: " : "Download failed: ") + describe(code, error_buffer);
  }
  if (!sink.open()) return sink.failure;  // an empty body still makes an (empty) file
  // Buffered write errors show up at the flush; the sink's destructor closes the file afterwards.
  if (std::fflush(sink.file) != 0) {
    return "Failed to write installer: " + platform::os_error_reason(std::error_code(errno, std::generic_category()));
  }
  return std::nullopt;
}

std::variant<std::string, std::string> download_small(const std::string& url, size_t limit,
                                                      const DownloadOptions& options) {
  char error_buffer[CURL_ERROR_SIZE] = {};
  Curl curl = new_handle(url, options, error_buffer);
  // Both alternatives are std::string, so in_place_index chooses between them: index 1 is the
  // error and index 0 is the body.
  if (!curl) return std::variant<std::string, std::string>(std::in_place_index<1>, "the HTTP client could not start");
  MemorySink sink{{}, limit};
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_to_memory);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) return std::variant<std::string, std::string>(std::in_place_index<1>, describe(code, error_buffer));
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(sink.data));
}

}  // namespace nodara::update
