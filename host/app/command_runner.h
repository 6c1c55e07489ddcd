#pragma once
// Runs native commands for the page off the main thread (the window stays
// responsive). Synchronous commands run one at a time per project folder — the
// `path` or `projectPath` argument — in arrival order, so a stage is done before
// the commit that follows it; commands for different folders run side by side,
// at most kParallelCommands at once, so a long clone or push of one project
// never holds up the others. Commands that name no folder keep one order among
// themselves. The async command runs on the shared pool.
#include "app/command_scheduler.h"
#include "core/dispatcher.h"
#include "plugins/plugin.h"

#include <boost/asio/thread_pool.hpp>

namespace nodara::host {

inline constexpr std::size_t kParallelCommands = 4;

// The lane a prepared call runs in: "folder:" and its folder (lexically
// normalised, without a trailing separator), or "global" when it names none.
std::string command_lane(const PreparedCall& call);

class CommandRunner {
 public:
  explicit CommandRunner(boost::asio::thread_pool& pool, const CommandTable& table = command_table(),
                         std::size_t parallel = kParallelCommands)
      : pool_(pool), table_(table), lanes_(parallel) {}

  void invoke(const std::string& command, const Json& args, Reply reply);

 private:
  boost::asio::thread_pool& pool_;
  const CommandTable& table_;
  CommandScheduler lanes_;
};

}  // namespace nodara::host
