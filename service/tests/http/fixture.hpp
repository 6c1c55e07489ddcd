/*
 * Gives each test suite one service process, held in the static service_ and destroyed in
 * TearDownTestSuite. SetUp starts it on first use with default settings, unless a suite's
 * SetUpTestSuite has already called startService with its own. Static helpers make unique
 * addresses, register and confirm accounts through the HTTP API, and read token payloads and error
 * fields from replies.
 */
#pragma once
// One service per test suite; helpers for the account steps many tests share.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "support/http_client.hpp"
#include "util/random.hpp"
#include "support/service_process.hpp"

namespace ts = testing_support;
using nlohmann::json;

class ServiceTest : public ::testing::Test {
protected:
  static void startService(std::vector<std::string> args = {}) {
    // Assigning replaces any ServiceProcess held before.
    service_ = std::make_unique<ts::ServiceProcess>(std::move(args));
  }
  static void TearDownTestSuite() { service_.reset(); }
  void SetUp() override {
    if (!service_) startService({"--owner-email", "owner@example.com", "--health-token", "NODARA-TEST-1"});
  }

  static unsigned short port() { return service_->port(); }
  static ts::ServiceProcess& service() { return *service_; }

  // A unique address per call, so tests never share accounts.
  static std::string email(const std::string& label) {
    static std::atomic<int> n{0};
    return label + "-" + std::to_string(getpid()) + "-" + std::to_string(++n) + "@example.com";
  }

  static ts::Reply registerAccount(const std::string& email, const std::string& password = "password123") {
    return ts::post(port(), "/api/auth/register",
                    {{"email", email}, {"password", password}, {"name", email.substr(0, email.find('@'))}});
  }

  // Registers, confirms the mailed code and answers the session token.
  static std::string signedUp(const std::string& email, const std::string& password = "password123") {
    auto r = registerAccount(email, password);
    EXPECT_EQ(r.status, 200) << r.body;
    auto v = ts::post(port(), "/api/auth/verify-email", {{"email", email}, {"code", service_->lastCode(email)}});
    EXPECT_EQ(v.status, 200) << v.body;
    return v.json().value("token", "");
  }

  // The token's payload, read without checking the signature.
  static json claimsOf(const std::string& token) {
    auto a = token.find('.'), b = token.rfind('.');
    std::string out;
    // a and b are the first and last dots, so the middle segment is decoded. A decoding failure
    // gives null, and parsing without exceptions gives a discarded value on malformed JSON.
    if (!nodara::svc::base64UrlDecode(token.substr(a + 1, b - a - 1), out)) return json();
    return json::parse(out, nullptr, false);
  }

  static std::string errorOf(const ts::Reply& r) {
    auto j = r.json();
    return j.is_object() ? j.value("error", "") : "";
  }
  static std::string firstFieldError(const ts::Reply& r, const std::string& field) {
    auto j = r.json();
    // Answers "" when the field is absent; otherwise the first entry of the field's array is read
    // as a string.
    if (!j.contains("errors") || !j["errors"].contains(field)) return "";
    return j["errors"][field][0].get<std::string>();
  }

  static inline std::unique_ptr<ts::ServiceProcess> service_;
};
