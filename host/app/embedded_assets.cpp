/*
 * Maps a request path from the web view to one of the files compiled into the executable and picks
 * its Content-Type from the extension. resolve_asset drops the query and fragment, percent-decodes
 * the path, adds a leading slash and turns a trailing slash into "index.html". It then
 * binary-searches the path-sorted file list. A path with no extension that matches nothing falls
 * back to "/index.html", while a missing path with an extension is not found.
 */
#include "app/embedded_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace nodara::host {
namespace {

// Only lower-case extensions are listed, because mime_type_for lowers the extension before it
// searches this table.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> kMimeTypes = {{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"},
    {"xml", "application/xml"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},
    // Release-note videos and their captions: the media player refuses a file of unknown type.
    {"webm", "video/webm"},
    {"vtt", "text/vtt; charset=utf-8"},
}};

// Takes the extension from the last path segment only, so "/v1.2/app" gives "" rather than
// "2/app". "/a/archive.tar.gz" gives "gz", and "/.hidden" gives "hidden".
std::string_view extension_of(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" followed by two hex digits becomes one byte, so "%2F" becomes "/". A "%zz" or a "%4" at
// the end is copied unchanged.
std::string percent_decode(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

const EmbeddedFile* find(std::span<const EmbeddedFile> files, std::string_view path) {
  // lower_bound is only correct because the file list is sorted by path; an unsorted list would
  // miss files that are present.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

}  // namespace

std::string mime_type_for(std::string_view path) {
  std::string ext(extension_of(path));
  // Lowering first lets "LOGO.PNG" find "image/png". A path with no extension or an unknown one
  // falls through to application/octet-stream.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, mime] : kMimeTypes)
    if (e == ext) return std::string(mime);
  return "application/octet-stream";
}

std::optional<ServedAsset> resolve_asset(std::span<const EmbeddedFile> files, std::string_view request_path) {
  // The query and fragment are cut before decoding, so an encoded "%3F" stays part of the path.
  // For example, "/app/settings?tab=2" becomes "/app/settings".
  std::string path = percent_decode(request_path.substr(0, request_path.find_first_of("?#")));
  // After this insert the path is never empty, which makes the back() call below valid. An empty
  // request becomes "/" and then "/index.html".
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  if (path.back() == '/') path += "index.html";
  if (const EmbeddedFile* file = find(files, path)) return ServedAsset{file->bytes, mime_type_for(file->path), nullptr, {}};
  // A missing file that has an extension, such as "/missing.js", gets no page; only extension-less
  // routes fall back to the index.
  if (!extension_of(path).empty()) return std::nullopt;
  if (const EmbeddedFile* index = find(files, "/index.html"))
    return ServedAsset{index->bytes, mime_type_for(index->path), nullptr, {}};
  return std::nullopt;
}

}  // namespace nodara::host
