// A local HTTPS server with a self-signed certificate (trusted by these tests
// only) serves a missing file, an unsigned one, a badly signed one and a
// well-signed one. Only the last may run; it ends its process, so it runs in
// a child executable.
#include <gmock/gmock.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "platform/updater_script.h"
#include "testing/command_test_support.h"
#include "update/update_commands.h"

namespace nodara::update {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::read_file;
using testing_support::TempDir;
using ::testing::StartsWith;

// Each instance generates a fresh Ed25519 key pair, freed in the destructor, so one instance's
// signatures never verify against another's public key.
struct SigningKey {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  ~SigningKey() { EVP_PKEY_free(key); }

  std::string public_pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    // BIO_get_mem_data points data at the BIO's buffer and returns its length, so the PEM text is
    // copied into the string before BIO_free releases it.
    std::string pem(data, static_cast<size_t>(BIO_get_mem_data(bio, &data)));
    BIO_free(bio);
    return pem;
  }
  std::string sign(const std::string& message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, hence the null digest, and it is signed in one shot with
    // EVP_DigestSign.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    // An Ed25519 signature is exactly 64 bytes.
    std::string sig(64, '\0');
    size_t len = sig.size();
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return sig;
  }
};

// When run, this script writes "restarted" into a file beside itself, which the tests use as proof
// that the updated app was started.
const std::string kNewApp = "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/restarted\"\n";

class Update : public ::testing::Test {
 protected:
  // Runs once for all Update tests: one certificate, one publisher key, the served files and one
  // HTTPS server.
  static void SetUpTestSuite() {
    server_dir_ = new TempDir("update-server");
    const TempDir& d = *server_dir_;
    auto made = platform::run_process(
        "openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", (d / "key.pem").string(), "-out",
                    (d / "cert.pem").string()});
    ASSERT_EQ(std::get<platform::ProcessOutput>(made).exit_code, 0);
    publisher_ = new SigningKey();
    // A second key: its signature over the same bytes must be rejected.
    SigningKey stranger;
    d.make("files/unsigned.AppImage", kNewApp);
    d.make("files/bad.AppImage", kNewApp);
    d.make("files/bad.AppImage.sig", stranger.sign(kNewApp));
    d.make("files/good.AppImage", kNewApp);
    d.make("files/good.AppImage.sig", publisher_->sign(kNewApp));
    // A signature file far larger than any signature: refused before it is read to its end.
    d.make("files/big.AppImage", kNewApp);
    // 64 signature bytes plus 65536 blanks gives 65600 bytes, well over the 4096-byte signature
    // cap.
    d.make("files/big.AppImage.sig", publisher_->sign(kNewApp) + std::string(64 * 1024, ' '));
    d.make("publisher.pem", publisher_->public_pem());

    ASSERT_FALSE(platform::spawn_detached("python3", {NODARA_HTTPS_SERVER, (d / "files").string(),
                                                      (d / "cert.pem").string(), (d / "key.pem").string(),
                                                      (d / "info").string()}));
    // Polls every 20 ms up to 1500 times, which is the 30 s named in the message below.
    for (int i = 0; i < 1500 && !fs::exists(d / "info"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(d / "info")) << "the test server did not start within 30 s";
    // The info file holds the server's port and then its pid.
    std::istringstream(read_file(d / "info")) >> port_ >> server_pid_;
    ASSERT_GT(port_, 0) << "the test server did not start";
  }
  static void TearDownTestSuite() {
    // The server is signalled only when a pid was read, so a failed start kills nothing.
    if (server_pid_ > 0) ::kill(server_pid_, SIGTERM);
    delete publisher_;
    delete server_dir_;
  }

  static std::string url(const std::string& file) {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + file;
  }

  UpdateSettings settings() const {
    // Fields in order: publisher PEM, the per-test temp folder, app/nodara as the executable, and
    // the test certificate as trust anchor.
    return {publisher_->public_pem(), temp.path(), temp / "app" / "nodara", *server_dir_ / "cert.pem"};
  }

  // Each test gets its own temp folder, so files left by one case cannot satisfy another.
  TempDir temp{"update-temp"};
  static inline TempDir* server_dir_ = nullptr;
  static inline SigningKey* publisher_ = nullptr;
  static inline int port_ = 0;
  static inline pid_t server_pid_ = 0;
};

struct RefusedCase {
  std::string file;  // on the test server, or a whole URL when it has a scheme
  std::string error_prefix;
};

TEST_F(Update, NothingRunsUnlessThePublisherSignedIt) {
  // Cases, in order: a 404 status, a missing .sig, a foreign signature, http refused before any
  // download, a closed port, a path that leads to the plain-http server, and an oversized
  // signature.
  const std::vector<RefusedCase> cases = {
      {"missing.AppImage", "Download failed: "},
      {"unsigned.AppImage", "Update refused: could not download the signature ("},
      {"bad.AppImage", "Update refused: the signature does not match the publisher's key"},
      {"http://127.0.0.1:" + std::to_string(port_) + "/good.AppImage", "Update refused: the download address must use https"},
      {"https://127.0.0.1:1/good.AppImage", "Download failed: "},
      // The plain-http server serves the same files: only the refusal to follow keeps this out.
      {"to-http/bad.AppImage", "Download failed: "},
      {"big.AppImage", "Update refused: could not download the signature ("},
  };
  for (const auto& c : cases) {
    const std::string target = c.file.find("://") == std::string::npos ? url(c.file) : c.file;
    EXPECT_THAT(error_of(install_update(target, settings())), StartsWith(c.error_prefix)) << c.file;
    // After each refusal, neither the installer nor the script may remain: downloads fail before
    // the file is created, and a rejected installer is deleted.
    EXPECT_FALSE(fs::exists(temp / "NodaraUpdate-Setup.AppImage")) << c.file;
    EXPECT_FALSE(fs::exists(temp / "nodara_updater.sh")) << c.file;
  }
}

TEST_F(Update, AnUntrustedCertificateIsADownloadFailure) {
  UpdateSettings untrusted = settings();
  // Without the test CA, the self-signed certificate is untrusted, and that shows up as a download
  // failure.
  untrusted.ca_file.reset();
  EXPECT_THAT(error_of(install_update(url("good.AppImage"), untrusted)), StartsWith("Download failed: "));
}

TEST_F(Update, ASignedUpdateWritesTheScriptEndsTheProcessAndRestartsTheApp) {
  temp.make("app/nodara", "#!/bin/sh\n");
  // Success ends the process, so it runs in a child executable; the arguments follow its usage
  // order: URL, temp folder, executable, CA, publisher PEM file.
  auto run = platform::run_process(NODARA_UPDATE_CHILD, {url("good.AppImage"), temp.str(), (temp / "app/nodara").string(),
                                                         (*server_dir_ / "cert.pem").string(),
                                                         (*server_dir_ / "publisher.pem").string()});
  const auto& out = std::get<platform::ProcessOutput>(run);
  // Exit code 0 comes only from the successful exit; the child returns 3 whenever install_update
  // returns.
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;

  const std::string installer = (temp / "NodaraUpdate-Setup.AppImage").string();
  EXPECT_EQ(read_file(installer), kNewApp);
  const std::string script = read_file(temp / "nodara_updater.sh");
  // The script must embed both paths single-quoted, one per line.
  EXPECT_THAT(script, ::testing::HasSubstr("installer='" + installer + "'\n"));
  EXPECT_THAT(script, ::testing::HasSubstr("exe='" + (temp / "app/nodara").string() + "'\n"));

  // The updater replaces the executable and starts it after two seconds.
  const fs::path restarted = temp / "app" / "restarted";
  for (int i = 0; i < 1500 && !fs::exists(restarted); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(restarted)) << "the updated app was not started within 30 s";
  EXPECT_EQ(read_file(restarted), "restarted\n");
  // The old executable's content has been replaced by the installer's.
  EXPECT_EQ(read_file(temp / "app/nodara"), kNewApp);
}

TEST(UpdaterScript, QuotesPathsWithBlanksAndQuotes) {
  TempDir temp("update-script");
  // The folder name holds an apostrophe, double quotes, blanks and "$HOME". If the script quoted
  // them wrongly, the shell would split or expand the paths, and the copy would miss.
  const fs::path dir = temp / "it's a \"dir\" $HOME";
  const fs::path installer = dir / "NodaraUpdate-Setup.AppImage";
  const fs::path exe = dir / "app exe";
  fs::create_directories(dir);
  std::ofstream(installer) << kNewApp;
  std::ofstream(exe) << "old";
  const fs::path script = dir / platform::updater_script_name();
  std::ofstream(script) << platform::updater_script_text(installer.string(), exe.string());
  // Runs the script directly with /bin/sh, so only the script text is under test, not the download
  // or the signature check.
  auto run = platform::run_process("/bin/sh", {script.string()});
  ASSERT_EQ(std::get<platform::ProcessOutput>(run).exit_code, 0) << std::get<platform::ProcessOutput>(run).stderr_text;
  EXPECT_EQ(read_file(exe), kNewApp);
  for (int i = 0; i < 1500 && !fs::exists(dir / "restarted"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_file(dir / "restarted"), "restarted\n");
}

}  // namespace
}  // namespace nodara::update
