#include "app/command_runner.h"

#include "core/dispatcher.h"

#include <boost/asio/post.hpp>

namespace nodara::host {

void CommandRunner::invoke(const std::string& command, const Json& args, Reply reply) {
  auto prepared = command_table().prepare(command, args);
  if (auto* refusal = std::get_if<DispatchError>(&prepared)) return reply(false, refusal->message);
  auto call = std::get<PreparedCall>(std::move(prepared));
  if (call.spec->async) {
    // An async command answers only when it fails; on success it ends the process itself.
    boost::asio::post(pool_, [call = std::move(call), reply = std::move(reply)] {
      CommandResult result = call.run();
      if (!result.ok()) reply(false, result.answer());
    });
    return;
  }
  boost::asio::post(serial_, [call = std::move(call), reply = std::move(reply)] {
    CommandResult result = call.run();
    reply(result.ok(), result.answer());
  });
}

}  // namespace nodara::host
