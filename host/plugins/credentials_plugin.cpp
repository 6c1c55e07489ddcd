/*
 * Serves get, set and delete on named secrets by running each on the thread pool and replying from
 * there. The operation is checked on the calling thread, and the store calls run on the pool.
 */
#include "plugins/credentials_plugin.h"

#include "platform/credential_store.h"

#include <boost/asio/post.hpp>

namespace nodara::host {

void CredentialsPlugin::call(const std::string& operation, const Json& json, Reply reply) {
  PluginArgs args("credentials", operation, json);
  std::string account = args.string("name");
  // Arguments are read before the operation is checked, so "name" is always required, and "value"
  // is required only for set.
  std::string value = operation == "set" ? args.string("value") : std::string();
  if (operation != "get" && operation != "set" && operation != "delete")
    return reply(false, "unknown operation credentials." + operation);
  // The Secret Service may block on D-Bus; keep it off the main thread.
  boost::asio::post(pool_, [service = service_, operation, account, value = std::move(value), reply] {
    if (operation == "get") {
      auto result = platform::read_secret(service, account);
      if (auto* secret = std::get_if<std::string>(&result)) return reply(true, *secret);
      // A missing secret is a successful get with a null result, which is different from a store
      // error.
      if (std::holds_alternative<platform::CredentialMissing>(result)) return reply(true, nullptr);
      return reply(false, "cannot read credential " + account + ": " + std::get<platform::CredentialError>(result).reason);
    }
    // Set and delete share one reply path: an error reason fails the call, and no error replies
    // true with null.
    auto error = operation == "set" ? platform::write_secret(service, account, value)
                                    : platform::delete_secret(service, account);
    if (error) return reply(false, "cannot " + operation + " credential " + account + ": " + error->reason);
    reply(true, nullptr);
  });
}

}  // namespace nodara::host
