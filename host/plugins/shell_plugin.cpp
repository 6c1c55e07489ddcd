/*
 * Handles the page's shell operations. execute runs a program on the worker pool and answers with
 * its collected output. spawn starts a child whose output and end arrive as events on a named
 * channel, and kill, kill_tree and write find that child again by pid. Children are kept in a
 * shared Registry: children maps each pid to its current entry, and lingering keeps ended children
 * whose tree is still alive so they can still be reached. Each child's exit callback calls
 * Registry::forget, and end_children waits on the registry's condition variable until both maps
 * are empty.
 */
#include "plugins/shell_plugin.h"

#include "platform/process.h"

#include <boost/asio/post.hpp>

#include <thread>

namespace nodara::host {
namespace {

// Builds the options shared by execute and spawn. An empty or absent cwd leaves the default. Every
// env entry needs a non-empty key without '=' and a string value, or the whole call fails.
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

// An absent code or signal becomes JSON null in the terminated event.
Json code_or_null(std::optional<int> v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

void ShellPlugin::call(const std::string& operation, const Json& json, Reply reply) {
  PluginArgs args("shell", operation, json);
  if (operation == "execute") {
    std::string program = args.string("program");
    std::vector<std::string> argv = args.string_list("args");
    platform::ProcessOptions options = process_options(args);
    // The program runs and the reply is sent on a pool thread. A ProcessError answers false with
    // its reason; otherwise the collected output is returned.
    boost::asio::post(pool_, [program, argv, options, reply] {
      auto result = platform::run_process(program, argv, options);
      if (auto* error = std::get_if<platform::ProcessError>(&result))
        return reply(false, "failed to run " + program + ": " + error->reason);
      const auto& out = std::get<platform::ProcessOutput>(result);
      Json answer;
      // A negative exit code is reported as null. signal is always null in this answer.
      answer["code"] = out.exit_code >= 0 ? Json(out.exit_code) : Json(nullptr);
      answer["signal"] = nullptr;
      answer["stdout"] = out.stdout_text;
      answer["stderr"] = out.stderr_text;
      reply(true, std::move(answer));
    });
  } else if (operation == "spawn") {
    spawn(args, std::move(reply));
  } else if (operation == "kill") {
    // child() also returns lingering children whose tree is still alive, so kill can reach what an
    // ended child left running.
    auto target = child(args.integer("pid"));
    if (!target) return reply(false, "no running child with pid " + std::to_string(args.integer("pid")));
    if (auto error = target->kill()) return reply(false, "cannot kill the child: " + *error);
    reply(true, nullptr);
  } else if (operation == "kill_tree") {
    auto target = child(args.integer("pid"));
    if (!target) return reply(false, "no running child with pid " + std::to_string(args.integer("pid")));
    kill_tree(std::move(target), std::move(reply));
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
  // The empty check comes after the string check: an empty channel would give the events no name
  // to be emitted under.
  if (channel.empty()) args.fail("channel", "a non-empty string");
  platform::ProcessOptions process = process_options(args);
  ChildOptions options{process.cwd, process.extra_env};

  // The program is looked up before any serial or registry entry is made, so a missing program
  // answers false and leaves nothing behind.
  auto path = platform::find_program(program);
  if (!path) return reply(false, "failed to spawn " + program + ": program not found");

  // The callbacks get their own copies. The copied registry pointer keeps the Registry alive for
  // as long as a callback exists.
  auto emit = emit_;
  auto wait_for_page = wait_for_page_;
  auto registry = registry_;
  // The serial tells this child apart from a later child that reuses the same pid: forget removes
  // an entry only when its serial matches.
  const uint64_t serial = ++registry->next_serial;
  ChildEvents events{
      // One event per read of the stream: a flood costs the page one event per handful of lines.
      [emit, wait_for_page, channel](bool is_stderr, std::vector<std::string> lines) {
        // Blocks this output reader until the page catches up, then emits one event carrying the
        // batch of lines.
        if (wait_for_page) wait_for_page();
        emit(channel, Json{{"kind", is_stderr ? "stderr" : "stdout"}, {"lines", std::move(lines)}});
      },
      [emit, channel, registry, serial](std::optional<int> code, std::optional<int> signal) {
        // The child is forgotten first, which moves it to lingering if its tree is still alive,
        // and only then does the terminated event go out.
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
  registry->lingering.erase(pid);  // an earlier child with this pid is gone with its whole group
  registry->children[pid] = {serial, spawned};
  // The pid in the answer is the handle the page passes to kill, kill_tree and write.
  reply(true, Json{{"pid", pid}});
}

void ShellPlugin::kill_tree(std::shared_ptr<Child> target, Reply reply) {
  // terminate is tried on the calling thread. If it fails, the reply goes out at once and nothing
  // is posted.
  if (auto error = target->terminate()) return reply(false, "cannot stop the child: " + *error);
  // Off the main thread: the tree gets its grace period, then whatever is left is killed.
  boost::asio::post(pool_, [target = std::move(target), reply = std::move(reply)] {
    // Checks tree_alive every 20 ms. It returns true as soon as the tree has ended, or false once
    // the limit passes.
    auto wait_for_tree = [&target](std::chrono::milliseconds limit) {
      const auto deadline = std::chrono::steady_clock::now() + limit;
      while (target->tree_alive()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return true;
    };
    // With kTreeKillGrace at 2000 ms, a tree that ignores SIGTERM is killed after about 2 s and
    // then given up to 2 s more, so this reply can take about 4 s. forced tells whether the kill
    // was needed.
    if (wait_for_tree(kTreeKillGrace)) return reply(true, Json{{"forced", false}});
    if (auto error = target->kill()) return reply(false, "cannot kill the child: " + *error);
    if (!wait_for_tree(kTreeKillGrace)) return reply(false, "the child's processes did not end after SIGKILL");
    reply(true, Json{{"forced", true}});
  });
}

std::shared_ptr<Child> ShellPlugin::child(long long pid) {
  std::lock_guard lock(registry_->mutex);
  // The pid is narrowed to int to match the map keys.
  auto it = registry_->children.find(static_cast<int>(pid));
  if (it != registry_->children.end()) return it->second.child;
  auto left = registry_->lingering.find(static_cast<int>(pid));
  if (left == registry_->lingering.end()) return nullptr;
  // A lingering entry whose tree has ended is dropped on lookup, so it reads as not found.
  if (left->second->tree_alive()) return left->second;
  registry_->lingering.erase(left);
  return nullptr;
}

// Searches by serial rather than by pid, so a stale callback cannot remove a newer child that has
// the same pid. changed is notified after the lock is released, so end_children's wait can recheck
// at once.
void ShellPlugin::Registry::forget(uint64_t serial) {
  {
    std::lock_guard lock(mutex);
    for (auto it = children.begin(); it != children.end(); ++it) {
      if (it->second.serial != serial) continue;
      if (it->second.child->tree_alive()) lingering[it->first] = it->second.child;
      children.erase(it);
      break;
    }
    // Also prunes every lingering entry whose tree has ended, including entries that belong to
    // other children.
    std::erase_if(lingering, [](const auto& entry) { return !entry.second->tree_alive(); });
  }
  changed.notify_all();
}

void ShellPlugin::end_children(std::chrono::milliseconds grace) {
  // The lock is held throughout, except while wait_for gives it up. That lets exit callbacks run
  // forget during the wait.
  std::unique_lock lock(registry_->mutex);
  auto each_tree = [this](auto action) {
    for (auto& [pid, entry] : registry_->children) action(*entry.child);
    for (auto& [pid, left] : registry_->lingering) action(*left);
  };
  // The result of terminate is ignored here; trees that do not end are caught by the kill below.
  each_tree([](Child& c) { c.terminate(); });
  // A child counts as gone once its exit was reported (its output streams closed too)
  // and nothing it started is left.
  const auto deadline = std::chrono::steady_clock::now() + grace;
  auto all_gone = [this] {
    std::erase_if(registry_->lingering, [](const auto& entry) { return !entry.second->tree_alive(); });
    return registry_->children.empty() && registry_->lingering.empty();
  };
  while (!all_gone() && std::chrono::steady_clock::now() < deadline) {
    // Wakes on each notify or after 20 ms. The timeout lets all_gone notice lingering trees that
    // end without any forget call.
    registry_->changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  // Every entry still in either map is killed, whether the grace ran out or all_gone was reached.
  each_tree([](Child& c) { c.kill(); });
}

}  // namespace nodara::host
