// The Credential Manager's own limit; the device key cases every system shares are
// in device_key_test.cpp.
#include <gmock/gmock.h>

#include "platform/credential_store.h"

namespace nodara::crypto {
namespace {

TEST(CredentialManager, SecretsUpToTheBlobLimitOnly) {
  const std::string service = "nodara_test_store", account = "limit";
  const std::string largest(2560, 'k');
  ASSERT_FALSE(platform::write_secret(service, account, largest));
  EXPECT_EQ(std::get<std::string>(platform::read_secret(service, account)), largest);
  const auto refused = platform::write_secret(service, account, largest + "k");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, platform::CredentialError::Kind::Failed);
  EXPECT_EQ(std::get<std::string>(platform::read_secret(service, account)), largest);  // unchanged
  EXPECT_FALSE(platform::delete_secret(service, account));
}

}  // namespace
}  // namespace nodara::crypto
