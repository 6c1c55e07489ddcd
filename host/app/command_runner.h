#pragma once
// Runs native commands for the page off the main thread (the window stays
// responsive). Synchronous commands run one at a time per project folder — the
// `path` or `projectPath` argument — in arrival order, so a stage is done before
// the commit that follows it; commands for different folders run side by side,
// at most kParallelCommands at once, so a long push of one project never holds
// up the others. Commands that name no folder (a clone names only its base
// folder) keep one order among themselves on a thread of their own, so a long
// clone takes none of the folders' places. The async command runs on the shared pool.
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
      : pool_(pool), table_(table), folders_(parallel), no_folder_(1) {}

  void invoke(const std::string& command, const Json& args, Reply reply);

 private:
  boost::asio::thread_pool& pool_;
  const CommandTable& table_;
  CommandScheduler folders_;
  CommandScheduler no_folder_;
};

}  // namespace nodara::host
