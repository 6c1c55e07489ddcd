// WinHTTP: redirects are followed, never from https to http; the system's
// certificate store decides trust (a test trust anchor is a Linux-only option).
#include <windows.h>
#include <winhttp.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/fs_path.h"
#include "platform/os_error.h"
#include "platform/private_file.h"
#include "update/download.h"

namespace nodara::update {
namespace {

// Deleter for the Internet alias below, so each WinHTTP handle is closed when its owner goes out
// of scope, including on every early return in open_response.
struct InternetClose {
  void operator()(HINTERNET h) const {
    if (h) WinHttpCloseHandle(h);
  }
};
using Internet = std::unique_ptr<void, InternetClose>;

// Reads the calling thread's last Win32 error, so it must run straight after the failing WinHTTP
// call, before another API call can overwrite the code.
std::string last_error() { return platform::os_error_reason(static_cast<int>(GetLastError())); }

// Members are destroyed in reverse order, so request is closed first, then connection, then
// session, which is child before parent.
struct Response {
  Internet session, connection, request;
};

// Sends the GET and waits for the headers; an error is the client's description.
std::variant<Response, std::string> open_response(const std::string& url) {
  // WinHTTP takes wide strings, so the UTF-8 URL is widened through the path conversion, and
  // `wide` must outlive the cracked parts below.
  const std::wstring wide = platform::path_from_utf8(url).native();
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A nonzero length with a null pointer makes WinHttpCrackUrl point into `wide` instead of
  // copying, which is why host and object are copied out right after.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) return last_error();
  // The scheme is checked before any handle is opened, so a non-https address never reaches the
  // network.
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) return std::string("only https addresses are allowed");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // The request target is path plus query, e.g. "/files/a.exe" and "?v=2" become
  // "/files/a.exe?v=2".
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  Response r;
  r.session.reset(WinHttpOpen(L"Nodara", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  if (!r.session) return last_error();
  // parts.nPort is the port from the URL, or the https default when the URL names none.
  r.connection.reset(WinHttpConnect(r.session.get(), host.c_str(), parts.nPort, 0));
  if (!r.connection) return last_error();
  r.request.reset(WinHttpOpenRequest(r.connection.get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!r.request) return last_error();
  // The session was opened without the async flag, so both calls block, and this returns only once
  // the response headers have arrived or the exchange has failed.
  if (!WinHttpSendRequest(r.request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(r.request.get(), nullptr)) {
    return last_error();
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(r.request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return last_error();
  }
  // Any status under 400 counts as success; a 404, for example, becomes "The requested URL
  // returned error: 404".
  if (status >= 400) return "The requested URL returned error: " + std::to_string(status);
  // Returning r hands all three handles to the caller, who reads the body through request.
  return r;
}

}  // namespace

std::optional<std::string> download_to_file(const std::string& url, const std::filesystem::path& file,
                                            const DownloadOptions&) {
  auto opened = open_response(url);
  if (auto* e = std::get_if<std::string>(&opened)) return "Download failed: " + *e;
  Response& r = std::get<Response>(opened);

  // The file is created only after the headers report success, so a refused or failed request
  // leaves nothing on disk.
  auto created = platform::create_private_file(file);
  if (auto* ec = std::get_if<std::error_code>(&created)) return "Cannot create temp file: " + platform::os_error_reason(*ec);
  // Owning the FILE here closes it on every return path below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::get<std::FILE*>(created), &std::fclose);
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(r.request.get(), buffer, sizeof buffer, &got)) return "Failed to write installer: " + last_error();
    // A successful read of zero bytes marks the end of the body.
    if (got == 0) break;
    if (std::fwrite(buffer, 1, got, out.get()) != got) {
      return "Failed to write installer: " + platform::os_error_reason(std::error_code(errno, std::generic_category()));
    }
  }
  // Flushing surfaces buffered write errors before success is reported; the close itself happens
  // in out's destructor.
  if (std::fflush(out.get()) != 0) {
    return "Failed to write installer: " + platform::os_error_reason(std::error_code(errno, std::generic_category()));
  }
  return std::nullopt;
}

// Both alternatives are std::string, so callers must tell them apart by index: 0 holds the body
// and 1 an error text, chosen with in_place_index.
std::variant<std::string, std::string> download_small(const std::string& url, size_t limit, const DownloadOptions&) {
  using Result = std::variant<std::string, std::string>;
  auto opened = open_response(url);
  if (auto* e = std::get_if<std::string>(&opened)) return Result(std::in_place_index<1>, *e);
  Response& r = std::get<Response>(opened);
  std::string body;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(r.request.get(), buffer, sizeof buffer, &got)) return Result(std::in_place_index<1>, last_error());
    if (got == 0) break;
    // The limit is checked before appending, so the body never exceeds it: with limit 4096, body
    // 4000 and got 200, 4200 > 4096 is refused, while exactly 4096 bytes is accepted.
    if (body.size() + got > limit) return Result(std::in_place_index<1>, std::string("response too large"));
    body.append(buffer, got);
  }
  return Result(std::in_place_index<0>, std::move(body));
}

}  // namespace nodara::update
