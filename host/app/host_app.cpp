#include "app/host_app.h"

#include "app/api_override.h"
#include "app/bridge.h"
#include "app/bridge_script.h"
#include "app/capability.h"
#include "app/command_runner.h"
#include "app/embedded_files.h"
#include "app/random_token.h"
#include "app/response_handoff.h"
#include "app/settings.h"
#include "platform/desktop_platform.h"
#include "platform/single_instance.h"
#include "platform/user_dirs.h"
#include "plugins/credentials_plugin.h"
#include "plugins/deep_link_plugin.h"
#include "plugins/dialog_plugin.h"
#include "plugins/http_plugin.h"
#include "plugins/os_info.h"
#include "plugins/shell_plugin.h"
#include "plugins/store_plugin.h"
#include "update/test_trust.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace nodara::host {
namespace {

// From the page's first answered call until start-up memory is given back.
constexpr std::chrono::seconds kStartUpSettles{5};

// Plug-ins whose work needs no page operations (single instance, OS information).
class NoOperationsPlugin final : public Plugin {
 public:
  explicit NoOperationsPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void call(const std::string& operation, const Json&, Reply reply) override {
    reply(false, "not allowed: " + name_ + "." + operation);
  }

 private:
  std::string name_;
};

std::filesystem::path executable_path(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv0, ec) : self;
}

std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

int fail(const std::string& message) {
  std::fprintf(stderr, "nodara: fatal: %s\n", message.c_str());
  return 1;
}

}  // namespace

int run_host(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  std::signal(SIGPIPE, SIG_IGN);  // a child closing its stdin must not end the host
  curl_global_init(CURL_GLOBAL_DEFAULT);

  const std::vector<std::string> arguments(argv, argv + argc);
  // WebKitWebDriver starts the browser with the arguments of the session's
  // capabilities; "--automation" (as for WebKit's own MiniBrowser) opts in.
  const bool automation = std::find(arguments.begin() + 1, arguments.end(), "--automation") != arguments.end();
  const std::string identifier(settings::kIdentifier);

  std::optional<std::string> api_url;
  std::optional<std::string> discovery_url;
  try {
    api_url = api_url_override(arguments, std::getenv("NODARA_API_URL"));
    discovery_url = discovery_url_override(arguments, std::getenv("NODARA_DISCOVERY_URL"));
  } catch (const std::exception& error) {
    return fail(error.what());
  }

  Scopes scopes;
  try {
    std::vector<std::string> local_origins;
    if (api_url) local_origins.push_back(*api_url);
    if (discovery_url) local_origins.push_back(origin_of(*discovery_url));
    scopes = main_window_scopes(local_origins);
  } catch (const std::exception& error) {
    return fail(std::string("broken plug-in configuration: ") + error.what());
  }

  std::unique_ptr<DesktopPlatform> platform = make_desktop_platform();
  boost::asio::thread_pool pool(std::max(4u, std::thread::hardware_concurrency()));
  std::atomic<Bridge*> bridge{nullptr};
  EmitEvent emit = [&bridge](const std::string& event, Json payload) {
    if (Bridge* b = bridge.load()) b->emit(event, payload);
  };

  // Outlives the plug-ins and the web view: both reach it until the process ends.
  ResponseHandoff response_bodies{std::string(settings::kAppOrigin)};

  // The seven plug-ins, in registration order; single instance first, before anything else starts.
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<NoOperationsPlugin>("single-instance"));
  auto deep_link = std::make_unique<DeepLinkPlugin>(arguments, emit);
  DeepLinkPlugin* deep_link_ptr = deep_link.get();
  DesktopPlatform* platform_ptr = platform.get();
  auto claim = claim_single_instance(identifier, {arguments, current_dir()}, [=](LaunchInfo launch) {
    platform_ptr->post_to_main([=, argv = std::move(launch.argv)] {
      // Each step runs even when the one before it failed.
      deep_link_ptr->handle_second_launch(argv);
      platform_ptr->focus_main_window();
      platform_ptr->unminimize_main_window();
      emit("single-instance-args", Json(argv));
    });
  });
  if (std::holds_alternative<HandedOver>(claim)) return 0;
  if (auto* error = std::get_if<InstanceError>(&claim)) return fail("single instance: " + error->message);
  auto instance = std::move(std::get<FirstInstance>(claim).channel);

  plugins.push_back(std::move(deep_link));
  boost::asio::post(pool, [exe = executable_path(argv[0]), identifier] { register_deep_link_scheme(exe, identifier); });
  auto shell = std::make_unique<ShellPlugin>(pool, emit, [&bridge] {
    if (Bridge* b = bridge.load()) b->wait_for_room();
  });
  ShellPlugin* shell_ptr = shell.get();
  plugins.push_back(std::move(shell));
  plugins.push_back(std::make_unique<DialogPlugin>(*platform));
  plugins.push_back(std::make_unique<HttpPlugin>(pool, scopes.remote, &response_bodies));
  plugins.push_back(std::make_unique<NoOperationsPlugin>("os"));
  plugins.push_back(std::make_unique<StorePlugin>(user_data_home() / identifier));
  plugins.push_back(std::make_unique<CredentialsPlugin>(pool, identifier));

  const bool trace = std::getenv("NODARA_TRACE_STARTUP") != nullptr;
  auto trace_stage = [trace, started](const char* stage) {
    if (!trace) return;
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "nodara: %s %.1f ms after start\n", stage, ms);
  };
  if (auto error = platform->open_display(argc, argv)) return fail(*error);
  trace_stage("display opened");
  if (auto error = platform->check_web_runtime()) return fail(*error);

  std::vector<std::string> origins{std::string(settings::kAppOrigin)};
  std::string start_url = std::string(settings::kAppOrigin) + "/" + std::string(settings::kEntryPage);
  if constexpr (settings::kUseDevServer) {
    origins.push_back(std::string(settings::kDevServerOrigin));
    start_url = std::string(settings::kDevServerOrigin) + "/";
  }
  platform->register_app_scheme(
      std::string(settings::kAppScheme),
      [&response_bodies, origins](const AssetRequest& request) -> std::optional<ServedAsset> {
        if (request.path.starts_with(ResponseHandoff::kPathPrefix)) {
          // Response bodies go to the app's own pages only (another page shown in the web view
          // could not guess the address anyway; this keeps it from even trying).
          auto piece = origin_listed(request.page_url, origins) ? response_bodies.read(request.path, request.range)
                                                                : std::nullopt;
          if (!piece) return std::nullopt;
          ServedAsset asset{std::string_view(*piece->bytes).substr(piece->offset, piece->length),
                            "application/octet-stream", piece->bytes, ""};
          if (!request.range.empty() && piece->length > 0) {
            asset.content_range = "bytes " + std::to_string(piece->offset) + "-" +
                                  std::to_string(piece->offset + piece->length - 1) + "/" +
                                  std::to_string(piece->total());
          }
          return asset;
        }
        return resolve_asset(embedded_files(), request.path);
      });
  const std::string token = random_token();
  // selfUpdate: whether this build can install updates itself. Without a publisher to check
  // downloads against every update is refused, so the page points to the package manager instead.
  const Json app_facts{{"name", settings::kProductName},
                       {"version", settings::kVersion},
                       {"identifier", identifier},
                       {"selfUpdate", !nodara::update::effective_publisher().empty()}};
  Json page_config = Json::object();
  if (api_url) page_config["apiUrl"] = *api_url;
  if (discovery_url) page_config["discoveryUrl"] = *discovery_url;
  platform->add_start_script(bridge_script(token, os_facts(), app_facts, page_config), origins);
  if (automation) platform->enable_automation(std::string(settings::kProductName), std::string(settings::kVersion));

  CommandRunner commands(pool);
  BridgeRoutes routes{
      [&commands](const std::string& command, const Json& args, Reply reply) {
        commands.invoke(command, args, std::move(reply));
      },
      [&scopes, &plugins](const std::string& name, const std::string& operation, const Json& args, Reply reply) {
        if (auto refusal = check_main_window(scopes, name, operation, args)) return reply(false, *refusal);
        auto it = std::find_if(plugins.begin(), plugins.end(), [&](const auto& p) { return p->name() == name; });
        if (it == plugins.end()) return reply(false, "not allowed: " + name + "." + operation);
        try {
          (*it)->call(operation, args, reply);
        } catch (const ArgumentError& error) {
          reply(false, error.message);
        }
      },
  };
  Bridge page_bridge(*platform, origins, token, std::move(routes));
  // The first answer means the interface is up; a few seconds on, start-up's own work (first
  // view, deferred chunks, stores) is done and what only it needed can go back to the OS.
  page_bridge.on_first_answer([&trace_stage, &platform, trace] {
    trace_stage("first call answered");
    platform->post_to_main_after(kStartUpSettles, [&platform, trace] {
      platform->release_start_up_memory([trace](DesktopPlatform::ReleasedMemory released) {
        if (!trace) return;
        const auto mib = [](std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
        if (released.page_bytes) {
          std::fprintf(stderr, "nodara: start-up memory given back: %.1f MiB here, %.1f MiB in the page's process\n",
                       mib(released.host_bytes), mib(*released.page_bytes));
        } else {
          std::fprintf(stderr, "nodara: start-up memory given back: %.1f MiB here; the page's process was not reached\n",
                       mib(released.host_bytes));
        }
      });
    });
  });
  bridge = &page_bridge;

  WindowConfig window{"main", std::string(settings::kProductName), 1300, 900, 900, 600, start_url, automation};
  platform->create_main_window(
      window, PageHooks{[&page_bridge](std::string message, std::string url, PageResponder respond) {
                          page_bridge.on_message(message, url, std::move(respond));
                        },
                        [&emit](std::vector<std::string> paths) { emit("drag-drop", Json{{"paths", paths}}); }});
  trace_stage("window created");
  const int code = platform->run();
  // No page reads events any more: output readers must not wait for it while children end.
  page_bridge.close();
  // Programs the page started must not outlive the app.
  shell_ptr->end_children(std::chrono::seconds(2));

  // Workers may still be streaming a child's output or finishing a transfer; every
  // store change is already on disk, so end here rather than wait for them.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace nodara::host
