#pragma once
// Extra trust that only the test build of the desktop host installs, before anything starts: the
// Ed25519 key of a test publisher and the certificate authority of a local HTTPS test site. The
// shipped executable never installs it, so it trusts the system's authorities and the compiled-in
// publisher only.
#include <filesystem>
#include <optional>
#include <string>

namespace nodara::update {

struct TestTrust {
  std::string publisher;                         // empty: keep the compiled-in publisher
  std::optional<std::filesystem::path> ca_file;  // added trust anchor of native HTTPS clients
};

// Call once, before any other thread runs.
void install_test_trust(TestTrust trust);

// The publisher updates are checked against: the test publisher when one is installed.
const std::string& effective_publisher();

// The test authority native HTTPS clients trust, or nothing (the system's authorities only).
const std::optional<std::filesystem::path>& test_ca_file();

}  // namespace nodara::update
