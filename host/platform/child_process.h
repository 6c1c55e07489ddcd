#pragma once
// A spawned child whose output is streamed line by line while it runs, with a
// writable standard input. Used by the shell plug-in's spawn operation.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nodara::host {

struct ChildEvents {
  // The lines that one read of a stream completed, in order, each without its line break and
  // as UTF-8 with invalid bytes replaced. A child that floods its output hands over many lines
  // at once, so what is passed on per call (to the page) stays cheap per line.
  std::function<void(bool is_stderr, std::vector<std::string> lines)> on_lines;
  // Called once, after every line: exit code, or the signal that ended the child.
  std::function<void(std::optional<int> code, std::optional<int> signal)> on_exit;
};

struct ChildOptions {
  std::optional<std::filesystem::path> cwd;
  std::map<std::string, std::string> extra_env;
};

class Child {
 public:
  virtual ~Child() = default;
  virtual int pid() const = 0;
  // Returns an error text, or nothing on success.
  virtual std::optional<std::string> write_stdin(const std::string& data) = 0;
  // Each child leads its own process group (a job object on Windows), so that
  // everything it started goes with it: kill() ends the whole tree at once
  // (SIGKILL to the group), terminate() asks the whole tree to end (SIGTERM).
  virtual std::optional<std::string> kill() = 0;
  virtual std::optional<std::string> terminate() = 0;
  // Whether any process of the child's tree is still alive; stays true after
  // the child itself ended while something it started lives on.
  virtual bool tree_alive() = 0;
};

// `program` is a full path (already looked up). Returns the child or the {reason} text.
std::variant<std::shared_ptr<Child>, std::string> spawn_child(const std::filesystem::path& program,
                                                              const std::vector<std::string>& args,
                                                              const ChildOptions& options, ChildEvents events);

}  // namespace nodara::host
