// GTK 3 + WebKitGTK (webkit2gtk-4.1) implementation of the host platform.
#include "platform/desktop_platform.h"
#include "platform/gtk/gtk_dialogs.h"
#include "platform/gtk/gtk_scheme.h"
#include "platform/gtk/web_process_messages.h"
#include "platform/working_set.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#ifndef NODARA_WEBKIT_EXEC_DIR
// With no build-time folder, check_web_runtime checks nothing unless WEBKIT_EXEC_PATH is set.
#define NODARA_WEBKIT_EXEC_DIR ""
#endif

namespace nodara::host {
namespace {

// Wraps one GTK window holding one web view. open_display sets up the web context and content
// manager that register_app_scheme, add_start_script, enable_automation and create_main_window all
// use, so it has to run first. Tasks from other threads pass through a mutex-guarded queue drained
// on the main loop, and run() holds the loop until the window closes, fatal() is called or a quit
// signal arrives.
class GtkPlatform final : public DesktopPlatform {
 public:
  // Only the content manager is unreffed: the default web context comes from WebKit without a
  // reference handed over.
  ~GtkPlatform() override {
    if (content_manager_) g_object_unref(content_manager_);
  }

  std::optional<std::string> open_display(int& argc, char**& argv) override {
    // On failure the message names DISPLAY's value when it is set, else WAYLAND_DISPLAY's, or says
    // that neither is set.
    if (!gtk_init_check(&argc, &argv)) {
      const char* display = std::getenv("DISPLAY");
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      if ((!display || !*display) && (!wayland || !*wayland))
        return "no display found (DISPLAY and WAYLAND_DISPLAY are unset); the desktop app needs a graphical session";
      return std::string("cannot open the display ") + (display && *display ? display : wayland) +
             "; the desktop app needs a graphical session";
    }
    context_ = webkit_web_context_get_default();
    // One page, no browsing history: the smallest cache model fits and keeps memory down.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    content_manager_ = webkit_user_content_manager_new();
    // The host's helper inside the page's process (lib/nodara/web-extensions beside bin/), which
    // gives back start-up memory there; without it the app runs the same and keeps that memory.
    std::error_code ec;
    // /proc/self/exe resolves to the running binary, e.g. /opt/app/bin/nodara gives
    // /opt/app/lib/nodara/web-extensions; if resolving fails, ec is set and the folder is not
    // used.
    const auto extensions = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "lib" /
                            "nodara" / "web-extensions";
    if (!ec && std::filesystem::is_directory(extensions, ec))
      webkit_web_context_set_web_extensions_directory(context_, extensions.c_str());
    return std::nullopt;
  }

  std::optional<std::string> check_web_runtime() override {
    // WebKitGTK runs pages in helper processes; without them no page can load.
    const char* override_dir = std::getenv("WEBKIT_EXEC_PATH");
    // WEBKIT_EXEC_PATH, when set and non-empty, takes the place of the build-time folder.
    std::filesystem::path dir = override_dir && *override_dir ? override_dir : NODARA_WEBKIT_EXEC_DIR;
    if (dir.empty()) return std::nullopt;
    std::error_code ec;
    // Both helpers must exist; an existence check that itself fails counts as missing.
    if (!std::filesystem::exists(dir / "WebKitWebProcess", ec) ||
        !std::filesystem::exists(dir / "WebKitNetworkProcess", ec))
      return "the web view runtime (WebKitGTK 4.1) is missing: no WebKitWebProcess in " + dir.string() +
             "; install the package libwebkit2gtk-4.1-0";
    return std::nullopt;
  }

  void register_app_scheme(const std::string& scheme, AssetResolver resolver) override {
    register_embedded_scheme(context_, scheme, std::move(resolver));
  }

  void add_start_script(const std::string& source, const std::vector<std::string>& origins) override {
    std::vector<std::string> patterns;
    for (const auto& origin : origins) patterns.push_back(origin + "/*");
    std::vector<const char*> allow;
    for (const auto& p : patterns) allow.push_back(p.c_str());
    // WebKit expects a null-terminated array; its pointers point into patterns, which lives until
    // the call returns.
    allow.push_back(nullptr);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
    webkit_user_content_manager_add_script(content_manager_, script);
    // The content manager keeps its own reference, so this one can be dropped right away.
    webkit_user_script_unref(script);
  }

  void enable_automation(const std::string& app_name, const std::string& version) override {
    // The name and version are read only once a session starts, in on_automation_started.
    automation_ = true;
    app_name_ = app_name;
    version_ = version;
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  void create_main_window(const WindowConfig& config, PageHooks hooks) override {
    // Stored before any signal is connected, since the handlers read hooks_.
    hooks_ = std::move(hooks);
    // Messages with a reply: the page's postMessage promise carries the answer back
    // without a script evaluation per answer.
    g_signal_connect(content_manager_, "script-message-with-reply-received::nodara",
                     G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, "nodara", nullptr);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(window_), config.label.c_str());
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    GdkGeometry geometry{};
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    // Only a minimum is set; the hint mask leaves the maximum unbounded.
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window_, TRUE);
    gtk_window_set_decorated(window_, TRUE);

    WebKitSettings* settings = webkit_settings_new();
    // Any value of NODARA_DEVTOOLS, even an empty one, turns the inspector on.
    webkit_settings_set_enable_developer_extras(settings, std::getenv("NODARA_DEVTOOLS") != nullptr);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // GPU compositing roughly doubles the web process's memory (and under a software
    // renderer buys nothing); the interface renders well without it. NODARA_WEBVIEW_GPU=1 opts in.
    const char* gpu = std::getenv("NODARA_WEBVIEW_GPU");
    // Only the exact value "1" opts in; "true" or "yes" keep acceleration off.
    webkit_settings_set_hardware_acceleration_policy(settings, gpu && std::string_view(gpu) == "1"
                                                                   ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                   : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Built with g_object_new because the web context, content manager and automation flag are
    // construct-time properties.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content_manager_, "settings", settings, "is-controlled-by-automation",
                                         config.controlled_by_automation ? TRUE : FALSE, nullptr));
    // The view holds its own reference to the settings.
    g_object_unref(settings);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    // Window destruction clears window_ and view_ and ends the loop.
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroyed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    // A WebDriver session closing its browsing context closes the window (and so the app).
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    connect_file_drops(GTK_WIDGET(view_), [this](std::vector<std::string> paths) {
      if (hooks_.on_files_dropped) hooks_.on_files_dropped(std::move(paths));
    });

    webkit_web_view_load_uri(view_, config.start_url.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
  }

  void evaluate_script(const std::string& source, std::function<void()> done) override {
    // Without a view, done is still called, but later on the main loop rather than before this
    // returns.
    if (!view_) return post_to_main(std::move(done));
    webkit_web_view_evaluate_javascript(view_, source.data(), static_cast<gssize>(source.size()), nullptr, nullptr,
                                        nullptr, &GtkPlatform::on_script_done,
                                        new std::function<void()>(std::move(done)));
  }

  // One fixed function body with the batch as its argument: the web process compiles it once,
  // where a script text per batch kept every one of them (a flooding child grew it by ~150 MiB
  // per 600,000 lines, never given back).
  void deliver_to_page(const std::string& batch, std::function<void()> done) override {
    if (!view_) return post_to_main(std::move(done));
    // The dict's "batch" key becomes the parameter named batch in kDeliverBody; g_variant_dict_end
    // hands the call a floating variant that it takes over.
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "batch", "s", batch.c_str());
    webkit_web_view_call_async_javascript_function(
        view_, kDeliverBody, -1, g_variant_dict_end(&args), nullptr, nullptr, nullptr, &GtkPlatform::on_delivered,
        new std::function<void()>(std::move(done)));
  }

  std::string page_url() override {
    // webkit_web_view_get_uri gives null before any load, mapped here to "".
    const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
  }

  bool focus_main_window() override {
    // False when there is no window, when it is hidden, or when it has no GDK window yet.
    if (!window_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return false;
    // With no current event the time is GDK_CURRENT_TIME.
    gdk_window_focus(gdk, gtk_get_current_event_time());
    return true;
  }

  bool unminimize_main_window() override {
    if (!window_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
    gtk_window_deiconify(window_);
    return true;
  }

  void show_message_dialog(const MessageDialogOptions& options, std::function<void(bool)> done) override {
    run_message_dialog(window_, options, std::move(done));
  }

  void show_open_dialog(const OpenDialogOptions& options,
                        std::function<void(std::vector<std::string>)> done) override {
    run_open_dialog(window_, options, std::move(done));
  }

  void post_to_main(std::function<void()> task) override {
    bool schedule;
    {
      std::lock_guard lock(queue_mutex_);
      // Only the post that finds the queue empty adds an idle source; later posts ride on it. E.g.
      // three posts before drain runs give one idle callback that runs all three in order.
      schedule = queue_.empty();
      queue_.push_back(std::move(task));
    }
    // Scheduled outside the lock; g_idle_add_full may be called from any thread.
    if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &GtkPlatform::drain, this, nullptr);
  }

  void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    // The timer fires once (G_SOURCE_REMOVE), and its destroy notify then deletes the heap-held
    // task.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer task_ptr) -> gboolean {
          (*static_cast<std::function<void()>*>(task_ptr))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer task_ptr) { delete static_cast<std::function<void()>*>(task_ptr); });
  }

  // This process first, off the main thread (walking the page tables takes tens of
  // milliseconds), then the page's process through the host's helper there.
  void release_start_up_memory(std::function<void(ReleasedMemory)> done) override {
    // Release carries self, the figures and done through both async steps; each callback takes
    // ownership back with a unique_ptr.
    GTask* task = g_task_new(nullptr, nullptr, &GtkPlatform::on_host_released, new Release{this, {}, std::move(done)});
    g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer, GCancellable*) {
      // Runs on a GLib worker thread; the byte count travels back as the task's int result.
      g_task_return_int(running, static_cast<gssize>(release_unchanged_file_pages()));
    });
    // The task keeps itself alive while it runs, so this reference can go now.
    g_object_unref(task);
  }

  int run() override {
    // If fatal() already ran, the loop is never entered and exit_code_ is returned at once.
    if (!ended_) {
      // A terminal's Ctrl-C or a plain `kill` ends the loop normally, so what runs after it
      // (ending the page's child programs) still happens.
      for (int signal : {SIGINT, SIGTERM, SIGHUP}) g_unix_signal_add(signal, &GtkPlatform::on_quit_signal, this);
      // running_ tells end_loop whether gtk_main_quit has a loop to quit.
      running_ = true;
      gtk_main();
      running_ = false;
    }
    return exit_code_;
  }

  void fatal(const std::string& message) override {
    std::fprintf(stderr, "nodara: fatal: %s\n", message.c_str());
    // Set before end_loop so run() returns 1 whether the loop is running or has not started yet.
    exit_code_ = 1;
    end_loop();
  }

 private:
  static gboolean on_quit_signal(gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    // A quit signal exits with 1 unless a non-zero code is already set; the source is removed
    // after its first firing.
    if (self->exit_code_ == 0) self->exit_code_ = 1;
    self->end_loop();
    return G_SOURCE_REMOVE;
  }

  void end_loop() {
    // ended_ also makes run() skip the loop when this happens before run() is called.
    ended_ = true;
    if (running_) gtk_main_quit();
  }

  static gboolean drain(gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(self->queue_mutex_);
      // Swapping takes the whole queue under the lock and runs it unlocked, so a task that posts
      // again finds the queue empty and schedules a fresh idle source instead of running in this
      // pass.
      batch.swap(self->queue_);
    }
    for (auto& task : batch) task();
    return G_SOURCE_REMOVE;
  }

  // The function body WebKit wraps with batch as its parameter; the guard skips pages that lack
  // the start script's global.
  static constexpr const char* kDeliverBody =
      "if (window.__NODARA_INTERNAL__) window.__NODARA_INTERNAL__.deliver(batch);";

  // Errors are dropped; done runs whether the call succeeded or not.
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer done_ptr) {
    std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(done_ptr));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
      g_object_unref(value);
    if (error) g_error_free(error);
    (*done)();
  }

  // Ownership passes from on_host_released to on_page_released; each wraps the pointer in a
  // unique_ptr.
  struct Release {
    GtkPlatform* self;
    ReleasedMemory released;
    std::function<void(ReleasedMemory)> done;
  };

  static void on_host_released(GObject*, GAsyncResult* result, gpointer release_ptr) {
    std::unique_ptr<Release> release(static_cast<Release*>(release_ptr));
    // Runs on the thread whose context created the task, so reading view_ and calling done happen
    // there.
    release->released.host_bytes = static_cast<std::size_t>(g_task_propagate_int(G_TASK(result), nullptr));
    WebKitWebView* view = release->self->view_;
    // With the window gone, done gets only the host figure and page_bytes stays nullopt.
    if (!view) return release->done(release->released);
    // release.release() hands ownership on to on_page_released; the new message is floating and
    // taken over by the send.
    webkit_web_view_send_message_to_page(view, webkit_user_message_new(kReleaseStartUpPages, nullptr), nullptr,
                                         &GtkPlatform::on_page_released, release.release());
  }

  // The page process's helper answers with the bytes it gave back; without the helper (or the
  // page) the message fails and only this process's figure is known.
  static void on_page_released(GObject* view, GAsyncResult* result, gpointer release_ptr) {
    std::unique_ptr<Release> release(static_cast<Release*>(release_ptr));
    GError* error = nullptr;
    if (WebKitUserMessage* reply =
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
      GVariant* bytes = webkit_user_message_get_parameters(reply);
      // page_bytes is set only when the reply's parameters are a uint64; any other reply leaves it
      // nullopt.
      if (bytes && g_variant_is_of_type(bytes, G_VARIANT_TYPE_UINT64))
        release->released.page_bytes = static_cast<std::size_t>(g_variant_get_uint64(bytes));
      g_object_unref(reply);
    }
    if (error) g_error_free(error);
    release->done(release->released);
  }

  static void on_script_done(GObject* view, GAsyncResult* result, gpointer done_ptr) {
    std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(done_ptr));
    GError* error = nullptr;
    // A script that failed (or a page that went away) ends the evaluation all the same.
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
      g_object_unref(value);
    if (error) g_error_free(error);
    (*done)();
  }

  // Keeps a message's reply channel alive until the bridge answers (or drops) it.
  struct PendingReply {
    // Takes its own references to the reply and the JS context so that both outlive the signal
    // handler.
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    // Runs with the last copy of the responder, or when the handler returns if the message was not
    // passed on.
    ~PendingReply() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    // Made before the early return, so an unhandled message's reply is released as pending goes
    // out of scope.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    // Returning TRUE tells WebKit that the answer comes through the reply object.
    if (!self->hooks_.on_message || !self->view_) return TRUE;
    // Only text messages are part of the wire; anything else is passed on empty and refused.
    std::string text;
    if (jsc_value_is_string(value)) {
      gchar* s = jsc_value_to_string(value);
      text = s ? s : "";
      g_free(s);
    }
    // The URL at the moment the message arrives, "" before any load.
    const gchar* uri = webkit_web_view_get_uri(self->view_);
    // Holds pending by shared_ptr so the bridge can answer after this handler returns; each call
    // builds a JS string in the page's context.
    PageResponder respond = [pending](std::string answer) {
      JSCValue* result = jsc_value_new_string(pending->context, answer.c_str());
      webkit_script_message_reply_return_value(pending->reply, result);
      g_object_unref(result);
    };
    self->hooks_.on_message(std::move(text), uri ? uri : "", std::move(respond));
    return TRUE;
  }

  static void on_window_destroyed(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    // Cleared so later calls (evaluate_script, page_url, focus) see no window instead of a
    // destroyed widget.
    self->window_ = nullptr;
    self->view_ = nullptr;
    self->end_loop();
  }

  static void on_view_close(WebKitWebView*, gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    // Destroying the window leads to on_window_destroyed, which ends the loop.
    if (self->window_) gtk_widget_destroy(GTK_WIDGET(self->window_));
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    // Terminations requested through WebKit's API are not counted as crashes.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // The page's process is gone; reload it rather than leave a blank window.
    std::fprintf(stderr, "nodara: the web view process %s; reloading the interface\n",
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed");
    // crashes_ is never reset: the first three unexpected ends reload the page, the fourth is
    // fatal.
    if (++self->crashes_ > 3) {
      self->fatal("the web view process keeps ending; the web view runtime (WebKitGTK 4.1) is not usable");
      return;
    }
    if (self->view_) webkit_web_view_reload(self->view_);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
    auto* self = static_cast<GtkPlatform*>(self_ptr);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->app_name_.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // "1.2.3" gives 1, 2, 3; "1.2" leaves micro at 0; text that does not start with a number gives
    // 0.0.0.
    std::sscanf(self->version_.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
  }

  // The session drives the one main window; it never gets a second one.
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self_ptr) {
    // Every request returns the same main view.
    return static_cast<GtkPlatform*>(self_ptr)->view_;
  }

  // The default context; no reference is held on it.
  WebKitWebContext* context_ = nullptr;
  // Created in open_display and unreffed in the destructor.
  WebKitUserContentManager* content_manager_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  PageHooks hooks_;
  bool automation_ = false;
  // Counts unexpected web process ends over the whole run.
  int crashes_ = 0;
  std::string app_name_, version_;

  std::mutex queue_mutex_;
  // Tasks waiting for drain; guarded by queue_mutex_, since post_to_main may be called from other
  // threads.
  std::deque<std::function<void()>> queue_;

  bool running_ = false;
  bool ended_ = false;
  // Stays 0 unless fatal() or a quit signal sets it to 1.
  int exit_code_ = 0;
};

}  // namespace

std::unique_ptr<DesktopPlatform> make_desktop_platform() { return std::make_unique<GtkPlatform>(); }

}  // namespace nodara::host
