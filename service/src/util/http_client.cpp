/*
 * Sends one blocking HTTP or HTTPS request through libcurl's easy interface and gathers the
 * status, body and any transport error into an HttpReply. The collect callback appends each
 * received chunk to the reply body. The header list and the handle are freed after the call,
 * whether it succeeded or not.
 */
#include "util/http_client.hpp"

#include <curl/curl.h>

namespace nodara::svc {
namespace {
std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  // Provider answers are small; refuse anything absurd.
  if (out->size() + size * n > 4 * 1024 * 1024) return 0;
  out->append(data, size * n);
  return size * n;
}
}  // namespace

HttpReply httpRequest(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                      const std::string& body) {
  HttpReply reply;
  CURL* curl = curl_easy_init();
  // When no handle can be made, status stays 0 and only the error text is set.
  if (!curl) {
    reply.error = "cannot start a request";
    return reply;
  }
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
  // Keeps libcurl from using signals for its timeouts, which matters when requests run on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "nodara-service");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so body must stay alive until curl_easy_perform returns;
    // the const reference parameter covers that.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) {
    // An HTTP error such as 404 still counts as CURLE_OK. On a transport failure status stays 0,
    // which HttpReply treats as no answer.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.error = curl_easy_strerror(rc);
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace nodara::svc
