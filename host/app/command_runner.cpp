/*
 * Turns a page command into a prepared call and runs it off the caller's thread, choosing where
 * from the call's spec and arguments. Async calls go to the shared pool and answer only on
 * failure. All others go to a lane scheduler keyed by the folder they name, so calls on one folder
 * keep their order.
 */
#include "app/command_runner.h"

#include "platform/fs_path.h"

#include <boost/asio/post.hpp>

namespace nodara::host {

// The first argument named path or projectPath decides the lane. "/a/b/" stays "/a/b/" after
// normalising and has an empty filename, so parent_path trims it to "/a/b", giving "folder:/a/b";
// a root such as "/" has no relative path and stays as it is.
std::string command_lane(const PreparedCall& call) {
  const auto& keys = call.spec->keys;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != "path" && keys[i] != "projectPath") continue;
    std::filesystem::path folder = platform::path_from_utf8(call.args[i]).lexically_normal();
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return "folder:" + platform::path_to_utf8(folder);
  }
  return "global";
}

void CommandRunner::invoke(const std::string& command, const Json& args, Reply reply) {
  auto prepared = table_.prepare(command, args);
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
  const std::string lane = command_lane(call);
  (lane == "global" ? no_folder_ : folders_).submit(lane, [call = std::move(call), reply = std::move(reply)] {
    CommandResult result = call.run();
    reply(result.ok(), result.answer());
  });
}

}  // namespace nodara::host
