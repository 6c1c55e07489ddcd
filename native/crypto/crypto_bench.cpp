// Device key pair creation and one encrypt + decrypt pair. Needs a Secret
// Service (run under scripts/bench/, which starts one). Restores the entry.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "crypto/crypto_commands.h"
#include "platform/credential_store.h"
#include "testing/keyring_test_support.h"

namespace {

using namespace nodara;

std::optional<std::string> saved;

void BM_FirstKeypairCall(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    platform::delete_secret(crypto::kKeyService, crypto::kKeyAccount);
    state.ResumeTiming();
    auto r = crypto::get_or_generate_keypair();
    if (!r.ok()) state.SkipWithError(r.error_text().c_str());
  }
}

void BM_EncryptDecryptPair(benchmark::State& state) {
  const auto key = crypto::get_or_generate_keypair();
  const std::string pub = key.json()["public_key_base64"];
  for (auto _ : state) {
    auto sealed = crypto::encrypt_secret(pub, "DATABASE_URL=postgres://user:pass@host/db");
    auto opened = crypto::decrypt_secret(sealed.json().get<std::string>());
    if (!opened.ok()) state.SkipWithError(opened.error_text().c_str());
  }
}

BENCHMARK(BM_FirstKeypairCall)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_EncryptDecryptPair)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (const auto why = testing_support::ensure_default_keyring_collection(); !why.empty()) {
    std::fprintf(stderr, "no usable keyring: %s\n", why.c_str());
    return 1;
  }
  auto current = platform::read_secret(crypto::kKeyService, crypto::kKeyAccount);
  if (auto* s = std::get_if<std::string>(&current)) saved = *s;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (saved) {
    platform::write_secret(crypto::kKeyService, crypto::kKeyAccount, *saved);
  } else {
    platform::delete_secret(crypto::kKeyService, crypto::kKeyAccount);
  }
}
