#include "core/commands.h"
#include "crypto/crypto_commands.h"

namespace nodara {

void register_crypto_commands(CommandTable& table) {
  using namespace crypto;
  using A = const CommandArgs&;
  table.add({"get_or_generate_keypair", {}, [](A) { return get_or_generate_keypair(); }});
  table.add({"encrypt_secret", {"publicKeyBase64", "secretText"}, [](A a) { return encrypt_secret(a[0], a[1]); }});
  table.add({"decrypt_secret", {"encryptedBase64"}, [](A a) { return decrypt_secret(a[0]); }});
  table.add({"decrypt_secrets", {"encryptedBase64List"}, [](A a) { return decrypt_secrets(a[0]); }});
}

}  // namespace nodara
