// Device key pair creation, one encrypt + decrypt pair, a share with 50 members (short and
// hybrid value) and the opening of 1,000 vault records. Needs a Secret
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

// Sharing one value with a team: one envelope per member key, one after another.
void BM_ShareWith50Members(benchmark::State& state) {
  const auto key = crypto::get_or_generate_keypair();
  const std::string pub = key.json()["public_key_base64"];
  const std::string value = state.range(0) ? std::string(1500, 'c') : std::string("postgres://user:pass@host/db");
  for (auto _ : state) {
    for (int member = 0; member < 50; ++member) {
      auto sealed = crypto::encrypt_secret(pub, value);
      if (!sealed.ok()) state.SkipWithError(sealed.error_text().c_str());
    }
  }
}

// Opening a vault of 1,000 records: each decryption reads the key from the keyring anew.
void BM_Open1000Records(benchmark::State& state) {
  const auto key = crypto::get_or_generate_keypair();
  const std::string pub = key.json()["public_key_base64"];
  const std::string envelope = crypto::encrypt_secret(pub, "sk_live_0123456789abcdef").json().get<std::string>();
  for (auto _ : state) {
    for (int record = 0; record < 1000; ++record) {
      auto opened = crypto::decrypt_secret(envelope);
      if (!opened.ok()) state.SkipWithError(opened.error_text().c_str());
    }
  }
}

// The same 1,000 records in one decrypt_secrets call (one key read), as the vault opens them.
void BM_Open1000RecordsInOneCall(benchmark::State& state) {
  const auto key = crypto::get_or_generate_keypair();
  const std::string pub = key.json()["public_key_base64"];
  Json envelopes = Json::array();
  for (int record = 0; record < 1000; ++record) {
    const std::string value = record % 10 == 0 ? std::string(1200, 'c') : "sk_live_0123456789abcdef";
    envelopes.push_back(crypto::encrypt_secret(pub, value).json());
  }
  const std::string list = envelopes.dump();
  for (auto _ : state) {
    auto opened = crypto::decrypt_secrets(list);
    if (!opened.ok()) state.SkipWithError(opened.error_text().c_str());
  }
}

BENCHMARK(BM_FirstKeypairCall)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_EncryptDecryptPair)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShareWith50Members)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Open1000Records)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Open1000RecordsInOneCall)->Unit(benchmark::kMillisecond)->Iterations(5);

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
