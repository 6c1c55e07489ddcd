#include "plugins/shell_plugin.h"

#include "platform/process.h"

#include <boost/asio/post.hpp>

namespace nodara::host {
namespace {

platform::ProcessOptions process_options(const PluginArgs& args) {
  platform::ProcessOptions options;
  if (auto cwd = args.optional_string("cwd"); !cwd.empty()) options.cwd = cwd;
  if (const Json* env = args.find("env")) {
    if (!env->is_object()) args.fail("env", "an object of strings");
    for (const auto& [key, value] : env->items()) {
      if (!value.is_string() || key.empty() || key.find('=') != std::string::npos)
        args.fail("env", "an object of strings");
      options.extra_env[key] = value.get<std::string>();
    }
  }
  return options;
}

Json code_or_null(std::optional<int> v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

void ShellPlugin::call(const std::string& operation, const Json& json, Reply reply) {
  PluginArgs args("shell", operation, json);
  if (operation == "execute") {
    std::string program = args.string("program");
    std::vector<std::string> argv = args.string_list("args");
    platform::ProcessOptions options = process_options(args);
    boost::asio::post(pool_, [program, argv, options, reply] {
      auto result = platform::run_process(program, argv, options);
      if (auto* error = std::get_if<platform::ProcessError>(&result))
        return reply(false, "failed to run " + program + ": " + error->reason);
      const auto& out = std::get<platform::ProcessOutput>(result);
      Json answer;
      answer["code"] = out.exit_code >= 0 ? Json(out.exit_code) : Json(nullptr);
      answer["signal"] = nullptr;
      answer["stdout"] = out.stdout_text;
      answer["stderr"] = out.stderr_text;
      reply(true, std::move(answer));
    });
  } else if (operation == "spawn") {
    spawn(args, std::move(reply));
  } else if (operation == "kill") {
    auto target = child(args.integer("pid"));
    if (!target) return reply(false, "no running child with pid " + std::to_string(args.integer("pid")));
    if (auto error = target->kill()) return reply(false, "cannot kill the child: " + *error);
    reply(true, nullptr);
  } else if (operation == "write") {
    auto target = child(args.integer("pid"));
    if (!target) return reply(false, "no running child with pid " + std::to_string(args.integer("pid")));
    std::string data = args.string("data");
    // A full pipe would block; write off the main thread.
    boost::asio::post(pool_, [target, data = std::move(data), reply] {
      if (auto error = target->write_stdin(data)) return reply(false, "cannot write to the child: " + *error);
      reply(true, nullptr);
    });
  } else if (operation == "open") {
    std::string target = args.string("target");
    boost::asio::post(pool_, [target, reply] {
      if (auto error = platform::spawn_detached("xdg-open", {target}))
        return reply(false, "cannot open " + target + ": " + error->reason);
      reply(true, nullptr);
    });
  } else {
    reply(false, "unknown operation shell." + operation);
  }
}

void ShellPlugin::spawn(const PluginArgs& args, Reply reply) {
  std::string program = args.string("program");
  std::vector<std::string> argv = args.string_list("args");
  std::string channel = args.string("channel");
  if (channel.empty()) args.fail("channel", "a non-empty string");
  platform::ProcessOptions process = process_options(args);
  ChildOptions options{process.cwd, process.extra_env};

  auto path = platform::find_program(program);
  if (!path) return reply(false, "failed to spawn " + program + ": program not found");

  auto emit = emit_;
  auto registry = registry_;
  const uint64_t serial = ++registry->next_serial;
  ChildEvents events{
      [emit, channel](bool is_stderr, std::string line) {
        emit(channel, Json{{"kind", is_stderr ? "stderr" : "stdout"}, {"line", std::move(line)}});
      },
      [emit, channel, registry, serial](std::optional<int> code, std::optional<int> signal) {
        registry->forget(serial);
        emit(channel, Json{{"kind", "terminated"}, {"code", code_or_null(code)}, {"signal", code_or_null(signal)}});
      },
  };
  // Held across the start so a child that ends at once is registered before it is forgotten.
  std::lock_guard lock(registry->mutex);
  auto started = spawn_child(*path, argv, options, std::move(events));
  if (auto* error = std::get_if<std::string>(&started)) return reply(false, "failed to spawn " + program + ": " + *error);
  auto spawned = std::get<std::shared_ptr<Child>>(started);
  const int pid = spawned->pid();
  registry->children[pid] = {serial, spawned};
  reply(true, Json{{"pid", pid}});
}

std::shared_ptr<Child> ShellPlugin::child(long long pid) {
  std::lock_guard lock(registry_->mutex);
  auto it = registry_->children.find(static_cast<int>(pid));
  return it == registry_->children.end() ? nullptr : it->second.child;
}

void ShellPlugin::Registry::forget(uint64_t serial) {
  {
    std::lock_guard lock(mutex);
    std::erase_if(children, [serial](const auto& entry) { return entry.second.serial == serial; });
  }
  changed.notify_all();
}

void ShellPlugin::end_children(std::chrono::milliseconds grace) {
  std::unique_lock lock(registry_->mutex);
  for (auto& [pid, entry] : registry_->children) entry.child->terminate();
  // A child counts as gone once its exit was reported (its output streams closed too).
  registry_->changed.wait_for(lock, grace, [this] { return registry_->children.empty(); });
  for (auto& [pid, entry] : registry_->children) entry.child->kill();
}

}  // namespace nodara::host
