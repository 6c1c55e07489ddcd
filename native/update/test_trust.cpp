/*
 * Keeps one process-wide TestTrust in a function-local static; install_test_trust overwrites it,
 * and the getters read it, falling back to the configured publisher when its publisher is empty.
 */
#include "update/test_trust.h"

#include "update/update_commands.h"

namespace nodara::update {
namespace {

TestTrust& installed() {
  static TestTrust trust;
  return trust;
}

}  // namespace

void install_test_trust(TestTrust trust) { installed() = std::move(trust); }

const std::string& effective_publisher() {
  return installed().publisher.empty() ? configured_publisher() : installed().publisher;
}

const std::optional<std::filesystem::path>& test_ca_file() { return installed().ca_file; }

}  // namespace nodara::update
