/*
 * Tests the credentials plug-in through its callback interface. A helper turns each reply into a
 * blocking result. One test stores, reads and deletes a named secret through a real keyring, and
 * another shows that a missing value throws before any reply.
 */
#include "plugins/credentials_plugin.h"
#include "testing/keyring_test_support.h"

#include <gtest/gtest.h>

#include <future>

namespace nodara::host {
namespace {

// Runs one operation and waits for its reply.
std::pair<bool, Json> call(CredentialsPlugin& plugin, const std::string& operation, const Json& args) {
  // The reply may come from a pool thread, so the promise lets the test thread block until the
  // reply has been set.
  std::promise<std::pair<bool, Json>> answer;
  plugin.call(operation, args, [&answer](bool ok, Json value) { answer.set_value({ok, std::move(value)}); });
  return answer.get_future().get();
}

TEST(CredentialsPlugin, ANamedSecretRoundTripsThroughTheSecretService) {
  ASSERT_EQ(testing_support::ensure_default_keyring_collection(), "");
  boost::asio::thread_pool pool(2);
  CredentialsPlugin plugin(pool, "test.nodara.app");
  const Json name = {{"name", "nodara_host_test_secret"}};
  EXPECT_EQ(call(plugin, "set", {{"name", "nodara_host_test_secret"}, {"value", "s3cret ü"}}), std::make_pair(true, Json(nullptr)));
  EXPECT_EQ(call(plugin, "get", name), std::make_pair(true, Json("s3cret ü")));
  EXPECT_EQ(call(plugin, "delete", name), std::make_pair(true, Json(nullptr)));
  // After deletion a get answers null rather than an error, and a second delete also succeeds.
  EXPECT_EQ(call(plugin, "get", name), std::make_pair(true, Json(nullptr)));
  EXPECT_EQ(call(plugin, "delete", name), std::make_pair(true, Json(nullptr)));
  pool.join();
}

TEST(CredentialsPlugin, ASetWithoutAValueIsAnArgumentError) {
  boost::asio::thread_pool pool(1);
  CredentialsPlugin plugin(pool, "test.nodara.app");
  EXPECT_THROW(plugin.call("set", {{"name", "nodara_x"}}, [](bool, Json) {}), ArgumentError);
  pool.join();
}

}  // namespace
}  // namespace nodara::host
