// The desktop host for end-to-end tests of the update path. It is the shipped host plus two
// settings read from the environment, which the shipped executable never reads:
//   NODARA_TEST_CA_FILE             PEM certificate(s) the native HTTPS clients trust
//                                   (the update download and the HTTP plug-in) instead of the
//                                   system's authorities: the local HTTPS test site's certificate.
//   NODARA_TEST_UPDATE_PUBLISHER    path of the PEM Ed25519 public key that update packages must be
//                                   signed with, in place of the compiled-in publisher.
// Built only with the tests; never packaged.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/host_app.h"
#include "update/test_trust.h"

int main(int argc, char** argv) {
  nodara::update::TestTrust trust;
  if (const char* ca = std::getenv("NODARA_TEST_CA_FILE"); ca && *ca) trust.ca_file = ca;
  if (const char* key = std::getenv("NODARA_TEST_UPDATE_PUBLISHER"); key && *key) {
    std::ifstream in(key);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) {
      std::fprintf(stderr, "nodara-test-host: cannot read the test publisher key %s\n", key);
      return 1;
    }
    trust.publisher = text.str();
  }
  nodara::update::install_test_trust(std::move(trust));
  return nodara::host::run_host(argc, argv);
}
