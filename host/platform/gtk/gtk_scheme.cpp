#include "platform/gtk/gtk_scheme.h"

#include <memory>
#include <string>

namespace nodara::host {
namespace {

void respond(WebKitURISchemeRequest* request, std::string_view bytes, const char* mime, int status,
             const char* reason, std::shared_ptr<const std::string> owned = nullptr,
             const std::string& content_range = {}) {
  const bool cacheable = !owned;
  GInputStream* stream = nullptr;
  if (owned) {
    // The stream may outlive this call (WebKit reads it on its own schedule): it holds the bytes.
    GBytes* held = g_bytes_new_with_free_func(bytes.data(), bytes.size(),
                                              [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
                                              new std::shared_ptr<const std::string>(std::move(owned)));
    stream = g_memory_input_stream_new_from_bytes(held);
    g_bytes_unref(held);
  } else {
    stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, mime);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Setting headers replaces the whole set, type and length included: without these two the page
  // would read every file as untyped and of unknown size (fetch answers with no Content-Type).
  soup_message_headers_set_content_type(headers, mime, nullptr);
  soup_message_headers_set_content_length(headers, static_cast<goffset>(bytes.size()));
  // Hashed bundle files never change within one build; the page itself is always re-read. Bytes
  // made for one request are served once and must not be kept anywhere.
  soup_message_headers_append(headers, "Cache-Control", cacheable ? "no-cache" : "no-store");
  if (!content_range.empty()) soup_message_headers_append(headers, "Content-Range", content_range.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& resolver = *static_cast<AssetResolver*>(data);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const gchar* page_url = view ? webkit_web_view_get_uri(view) : nullptr;
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
  if (auto asset = resolver({path ? path : "/", page_url ? page_url : "", range ? range : ""})) {
    const bool partial = !asset->content_range.empty();
    respond(request, asset->bytes, asset->mime_type.c_str(), partial ? 206 : 200, partial ? "Partial Content" : "OK",
            std::move(asset->owned), asset->content_range);
    return;
  }
  static constexpr std::string_view kNotFound = "not found";
  respond(request, kNotFound, "text/plain; charset=utf-8", 404, "Not Found");
}

}  // namespace

void register_embedded_scheme(WebKitWebContext* context, const std::string& scheme, AssetResolver resolver) {
  auto* owned = new AssetResolver(std::move(resolver));
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request, owned,
                                         [](gpointer p) { delete static_cast<AssetResolver*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace nodara::host
