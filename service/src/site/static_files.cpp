// The built web interface: real files as they are, every other path gets
// index.html so the interface's own router can take it.
#include <filesystem>

#include "site/static_files.hpp"
#include "util/read_file.hpp"

namespace nodara::svc {
namespace {

namespace fs = std::filesystem;

std::string contentType(const fs::path& p) {
  static const std::vector<std::pair<std::string, std::string>> types = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".gif", "image/gif"}, {".webp", "image/webp"}, {".ico", "image/x-icon"}, {".woff", "font/woff"},
      {".woff2", "font/woff2"}, {".ttf", "font/ttf"}, {".mp4", "video/mp4"}, {".webm", "video/webm"},
      {".vtt", "text/vtt; charset=utf-8"}, {".txt", "text/plain; charset=utf-8"}, {".map", "application/json"},
      {".wasm", "application/wasm"}};
  auto ext = p.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [e, t] : types)
    if (e == ext) return t;
  return "application/octet-stream";
}

}  // namespace

Handler webRootHandler(const std::string& rootText) {
  std::error_code ec;
  auto root = fs::weakly_canonical(fs::absolute(rootText), ec);
  return [root](Request& req) -> Response {
    if (req.method != http::verb::get && req.method != http::verb::head) {
      throw ApiError::message(405, "Method not allowed.");
    }
    std::string rel = percentDecode(req.path, false);
    fs::path file;
    bool safe = rel.find('\0') == std::string::npos;
    for (const auto& seg : splitPath(rel)) safe = safe && seg != ".." && seg != ".";
    if (safe && !rel.empty() && rel != "/") {
      std::error_code e;
      auto candidate = fs::weakly_canonical(root / fs::path(rel).relative_path(), e);
      // Symbolic links may not lead outside the root either.
      auto [rootEnd, nothing] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
      if (!e && rootEnd == root.end() && fs::is_regular_file(candidate, e)) file = candidate;
    }
    if (file.empty()) file = root / "index.html";
    auto body = readFile(file);
    if (!body) throw ApiError::message(404, "Not found.");
    Response r;
    r.contentType = contentType(file);
    r.body = std::move(*body);
    r.headers.emplace_back("Cache-Control", "no-cache");
    return r;
  };
}

}  // namespace nodara::svc
