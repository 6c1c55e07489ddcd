#pragma once
// The device key tests share the one real credential entry: each starts
// without it and puts back whatever was there before.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "crypto/crypto_commands.h"
#include "platform/credential_store.h"

namespace nodara::crypto {

class DeviceKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto current = platform::read_secret(kKeyService, kKeyAccount);
    ASSERT_FALSE(std::holds_alternative<platform::CredentialError>(current))
        << "no usable credential store: " << std::get<platform::CredentialError>(current).reason;
    if (auto* s = std::get_if<std::string>(&current)) saved_ = *s;
    ASSERT_FALSE(platform::delete_secret(kKeyService, kKeyAccount));
  }
  void TearDown() override {
    if (saved_) {
      EXPECT_FALSE(platform::write_secret(kKeyService, kKeyAccount, *saved_));
    } else {
      EXPECT_FALSE(platform::delete_secret(kKeyService, kKeyAccount));
    }
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace nodara::crypto
