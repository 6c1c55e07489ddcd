#pragma once
// The host-platform interface: everything the host needs from a windowing
// toolkit and its web view. GTK/WebKitGTK implements it on Linux
// (platform/gtk/); a WebView2 backend (platform/windows/) fits the same shape.
// Unless noted, every member is called on the main (UI) thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nodara::host {

// One file served to the web view for a request on the embedded scheme.
struct ServedAsset {
  std::string_view bytes;  // lives as long as the process (embedded), or as long as `owned`
  std::string mime_type;
  // Set for bytes made for one request (a response body handed to the page): kept alive until
  // the web view has read them, and never cached.
  std::shared_ptr<const std::string> owned;
  // For a piece of a larger whole ("bytes FIRST-LAST/TOTAL"): answered as 206 Partial Content.
  std::string content_range;
};
struct AssetRequest {
  std::string_view path;      // "/index.html", "/main-ABC.js", "/settings"
  std::string_view page_url;  // the page in the web view that asked ("" when unknown)
  std::string_view range;     // the Range header ("" when none)
};
// Maps a request to an asset; nullopt is 404.
using AssetResolver = std::function<std::optional<ServedAsset>(const AssetRequest& request)>;

struct WindowConfig {
  std::string label;  // "main"
  std::string title;
  int width = 0, height = 0;          // inner size, logical pixels
  int min_width = 0, min_height = 0;  // no maximum
  std::string start_url;
  bool controlled_by_automation = false;  // the web view is handed to a WebDriver session
};

// Answers one page message (main thread, at most once). Backends whose page
// channel has no reply path (WebView2's postMessage) pass an empty function and
// the bridge answers through a script call instead.
using PageResponder = std::function<void(std::string answer)>;

struct PageHooks {
  // A message the page posted to the bridge, with the URL of the page's main frame at that moment.
  std::function<void(std::string message, std::string page_url, PageResponder respond)> on_message;
  // Files dropped onto the window from the operating system (absolute paths).
  std::function<void(std::vector<std::string> paths)> on_files_dropped;
};

struct MessageDialogOptions {
  std::string title;
  std::string message;
  std::string kind;     // "info", "warning" or "error"
  std::string buttons;  // "ok", "ok_cancel" or "yes_no"
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct OpenDialogOptions {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::string default_path;
  std::vector<FileFilter> filters;
};

class DesktopPlatform {
 public:
  virtual ~DesktopPlatform() = default;

  // Connects to the display. Returns a message naming the cause when there is none.
  virtual std::optional<std::string> open_display(int& argc, char**& argv) = 0;
  // Confirms the web view runtime can run. Returns a message naming what is missing.
  virtual std::optional<std::string> check_web_runtime() = 0;

  // Serves `resolver`'s files on scheme://localhost/ as a secure origin. Before create_main_window.
  virtual void register_app_scheme(const std::string& scheme, AssetResolver resolver) = 0;
  // A script run in the top frame before any page script, on pages of the given origins only.
  virtual void add_start_script(const std::string& source, const std::vector<std::string>& origins) = 0;
  // Allows a WebDriver session to drive the main window (WebKitWebDriver / EdgeDriver).
  virtual void enable_automation(const std::string& app_name, const std::string& version) = 0;

  virtual void create_main_window(const WindowConfig& config, PageHooks hooks) = 0;
  // Runs `source` in the main window's top frame; `done` runs on the main thread once the page
  // has run it, or once it cannot (no window, a failed script, the page gone).
  virtual void evaluate_script(const std::string& source, std::function<void()> done) = 0;
  // Hands the page a batch of answers and events (a JSON array text) for the start script's
  // deliver(); `done` as for evaluate_script. Web views that can pass it as data to one fixed
  // script do so: every distinct script text they compile stays in the web process.
  virtual void deliver_to_page(const std::string& batch, std::function<void()> done) {
    evaluate_script("window.__NODARA_INTERNAL__&&__NODARA_INTERNAL__.deliver(" + batch + ")", std::move(done));
  }
  // The URL of the page in the main window's top frame ("" before the first load).
  virtual std::string page_url() = 0;
  virtual bool focus_main_window() = 0;
  virtual bool unminimize_main_window() = 0;

  virtual void show_message_dialog(const MessageDialogOptions& options, std::function<void(bool)> done) = 0;
  // done(paths): empty when cancelled.
  virtual void show_open_dialog(const OpenDialogOptions& options,
                                std::function<void(std::vector<std::string>)> done) = 0;

  // Safe from any thread: runs `task` on the main thread, in posting order.
  virtual void post_to_main(std::function<void()> task) = 0;
  // Runs `task` on the main thread once `delay` has passed.
  virtual void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // What release_start_up_memory gave back: in this process, and in the page's process when the
  // web view lets the host ask it there (nullopt when it could not).
  struct ReleasedMemory {
    std::size_t host_bytes = 0;
    std::optional<std::size_t> page_bytes;
  };
  // Gives back the memory only start-up needed (platform/working_set.h) in this process and in
  // the page's process. Call once start-up has settled; `done` runs on the main thread.
  virtual void release_start_up_memory(std::function<void(ReleasedMemory)> done) = 0;
  // Runs the event loop until the main window closes or fatal() is called; returns the exit code.
  virtual int run() = 0;
  // Ends the event loop with a non-zero exit code after printing `message` (main thread).
  virtual void fatal(const std::string& message) = 0;
};

std::unique_ptr<DesktopPlatform> make_desktop_platform();

}  // namespace nodara::host
