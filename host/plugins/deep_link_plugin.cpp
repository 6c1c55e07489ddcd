/*
 * Tracks deep-link URLs for this process and registers the URL scheme with the desktop. The
 * constructor keeps the URLs among the start arguments, and get_current returns them. A second
 * launch with exactly one URL replaces them and emits an event. The mutex guards current_, because
 * handle_second_launch can run on another thread while call reads. register_deep_link_scheme
 * writes a .desktop entry only when its content changed, then asks xdg-mime to make it the default
 * handler.
 */
#include "plugins/deep_link_plugin.h"

#include "app/settings.h"
#include "platform/atomic_file.h"
#include "platform/process.h"
#include "platform/user_dirs.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace nodara::host {

bool is_deep_link(std::string_view arg) {
  const std::string_view scheme = settings::kDeepLinkScheme;
  // The argument needs the scheme, a ':' at the scheme's length, and at least one more character.
  // For a 6-letter scheme, index 6 must be ':' and the argument must be at least 8 characters
  // long.
  if (arg.size() <= scheme.size() + 1 || arg[scheme.size()] != ':') return false;
  // Only the argument is lower-cased, so the comparison ignores the case of the argument's scheme.
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(arg[i])) != scheme[i]) return false;
  // A URL holds no spaces or control characters.
  return std::none_of(arg.begin(), arg.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

DeepLinkPlugin::DeepLinkPlugin(const std::vector<std::string>& start_argv, EmitEvent emit) : emit_(std::move(emit)) {
  std::vector<std::string> urls;
  // Index 0 is the program path and is skipped; with no URLs, current_ stays empty, and
  // get_current replies null.
  for (size_t i = 1; i < start_argv.size(); ++i)
    if (is_deep_link(start_argv[i])) urls.push_back(start_argv[i]);
  if (!urls.empty()) current_ = std::move(urls);
}

void DeepLinkPlugin::call(const std::string& operation, const Json&, Reply reply) {
  if (operation != "get_current") return reply(false, "unknown operation deep-link." + operation);
  std::lock_guard lock(mutex_);
  reply(true, current_ ? Json(*current_) : Json(nullptr));
}

void DeepLinkPlugin::handle_second_launch(const std::vector<std::string>& argv) {
  // The emit happens after the lock is released, so a listener that calls get_current does not
  // deadlock on mutex_.
  if (argv.size() != 2 || !is_deep_link(argv[1])) return;
  {
    std::lock_guard lock(mutex_);
    current_ = std::vector<std::string>{argv[1]};
  }
  emit_("deep-link://new-url", Json::array({argv[1]}));
}

namespace {

// Desktop entry Exec quoting: the path in double quotes with ", `, $ and \ escaped.
std::string quote_exec(const std::string& path) {
  // Example: the path a"b becomes "a\"b" with its surrounding quotes.
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

bool register_deep_link_scheme(const std::filesystem::path& executable, const std::string& identifier) {
  if (std::getenv("NODARA_SKIP_SCHEME_REGISTRATION")) return false;
  const std::filesystem::path dir = user_data_home() / "applications";
  const std::string file_name = identifier + ".desktop";
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << settings::kProductName << "\n"
        << "Comment=" << settings::kDescription << "\n"
        << "Exec=" << quote_exec(executable.string()) << " %u\n"
        << "Terminal=false\n"
        << "NoDisplay=true\n"
        << "MimeType=x-scheme-handler/" << settings::kDeepLinkScheme << ";\n";
  const std::filesystem::path target = dir / file_name;
  {
    std::ifstream existing(target, std::ios::binary);
    std::stringstream current;
    current << existing.rdbuf();
    // An existing identical entry returns false without rewriting it or running xdg-mime. If the
    // file is missing, the stream fails and the entry is written.
    if (existing && current.str() == entry.str()) return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // write_file_atomically returns an error reason on failure, so a non-empty result means nothing
  // was written.
  if (ec || write_file_atomically(target, entry.str())) return false;  // unwritable: nothing to register
  // Make it the default handler; the desktop's own tools keep the mime database.
  if (platform::find_program("xdg-mime"))
    platform::spawn_detached("xdg-mime", {"default", file_name, "x-scheme-handler/" + std::string(settings::kDeepLinkScheme)});
  // True means the file was written, whether or not xdg-mime was found or succeeded.
  return true;
}

}  // namespace nodara::host
