// CNG (bcrypt) for the key and OAEP; the DER and PEM framing of the key
// formats is ours (rsa_der), converted to and from CNG's key blobs.
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "crypto/base64.h"
#include "crypto/rsa_der.h"
#include "crypto/rsa_envelope.h"
#include "crypto/secure_wipe.h"

namespace nodara::crypto {

// Holds the CNG key handle that each operation here passes to bcrypt; RsaKeyFree destroys that
// handle first and then deletes the struct.
struct RsaKey {
  BCRYPT_KEY_HANDLE handle;
};

void RsaKeyFree::operator()(RsaKey* key) const {
  BCryptDestroyKey(key->handle);
  delete key;
}

namespace {

// Puts the status as eight upper-case hex digits after the message, so status 0x57 with "key
// import failed" reads "key import failed (NTSTATUS 0x00000057)".
std::string status_text(const char* what, NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(status));
  return std::string(what) + " (NTSTATUS 0x" + code + ")";
}

// Opens the RSA provider once, on first use, through a function-local static whose initialisation
// the language makes thread-safe; key generation and every import here share that handle.
BCRYPT_ALG_HANDLE rsa_provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    BCryptOpenAlgorithmProvider(&h, BCRYPT_RSA_ALGORITHM, nullptr, 0);
    return h;
  }();
  return provider;
}

Key wrap(BCRYPT_KEY_HANDLE h) { return Key(new RsaKey{h}); }

// Asks for the blob size with a null buffer first, then exports into a buffer of that size and
// trims it to the length CNG reports; if the second call fails, the partly filled buffer is wiped
// and nothing is returned.
std::optional<std::string> export_blob(BCRYPT_KEY_HANDLE h, LPCWSTR type) {
  ULONG size = 0;
  if (BCryptExportKey(h, nullptr, type, nullptr, 0, &size, 0) != 0) return std::nullopt;
  std::string blob(size, '\0');
  if (BCryptExportKey(h, nullptr, type, reinterpret_cast<PUCHAR>(blob.data()), size, &size, 0) != 0) {
    secure_wipe(blob);
    return std::nullopt;
  }
  blob.resize(size);
  return blob;
}

// Takes the blob by reference because it zeroes the blob right after the import, whether or not
// CNG accepted it, so callers are left holding a zeroed blob.
Outcome<Key> import_blob(LPCWSTR type, std::string& blob) {
  BCRYPT_KEY_HANDLE h = nullptr;
  const NTSTATUS s = BCryptImportKeyPair(rsa_provider(), nullptr, type, &h, reinterpret_cast<PUCHAR>(blob.data()),
                                         static_cast<ULONG>(blob.size()), 0);
  secure_wipe(blob);
  if (s != 0) return CryptoError{status_text("key import failed", s)};
  return wrap(h);
}

// BCRYPT_RSAKEY_BLOB header, then the big-endian fields in the blob's fixed order.
std::optional<std::vector<std::string>> split_blob(const std::string& blob, bool full_private) {
  if (blob.size() < sizeof(BCRYPT_RSAKEY_BLOB)) return std::nullopt;
  BCRYPT_RSAKEY_BLOB h;
  std::memcpy(&h, blob.data(), sizeof h);
  // Field lengths in blob order: e and n, then for a full private blob p, q, dp, dq, qinv and d,
  // where dp and qinv take p's length, dq takes q's and d takes the modulus length.
  std::vector<ULONG> sizes = {h.cbPublicExp, h.cbModulus};
  if (full_private) sizes.insert(sizes.end(), {h.cbPrime1, h.cbPrime2, h.cbPrime1, h.cbPrime2, h.cbPrime1, h.cbModulus});
  std::vector<std::string> fields;
  size_t pos = sizeof h;
  for (ULONG n : sizes) {
    // Compares the remaining length instead of pos + n, so a header that claims more bytes than
    // the blob holds gives nothing instead of a read past the end.
    if (blob.size() - pos < n) return std::nullopt;
    fields.push_back(blob.substr(pos, n));
    pos += n;
  }
  return fields;
}

// Restores the leading zero bytes that a DER integer drops, because CNG expects each private field
// at a fixed length; a value that is already that long or longer comes back unchanged.
std::string left_pad(const std::string& v, size_t size) { return v.size() >= size ? v : std::string(size - v.size(), '\0') + v; }

ULONG bit_length(const std::string& n) {
  size_t i = 0;
  while (i < n.size() && n[i] == 0) ++i;
  if (i == n.size()) return 0;
  // Counts from the first non-zero byte. For n = 00 01 80 (hex), i = 1, the last byte adds 8 bits
  // and the top byte 01 adds 1, giving 9; an empty or all-zero n gives 0.
  ULONG bits = static_cast<ULONG>((n.size() - i - 1) * 8);
  for (unsigned char top = static_cast<unsigned char>(n[i]); top; top >>= 1) ++bits;
  return bits;
}

std::string blob_header(ULONG magic, const std::string& n, ULONG e_size, ULONG p_size, ULONG q_size) {
  BCRYPT_RSAKEY_BLOB h{};
  h.Magic = magic;
  h.BitLength = bit_length(n);
  h.cbPublicExp = e_size;
  h.cbModulus = static_cast<ULONG>(n.size());
  h.cbPrime1 = p_size;
  h.cbPrime2 = q_size;
  return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

Outcome<Key> import_public(const RsaPublicNumbers& k) {
  std::string blob = blob_header(BCRYPT_RSAPUBLIC_MAGIC, k.n, static_cast<ULONG>(k.e.size()), 0, 0) + k.e + k.n;
  return import_blob(BCRYPT_RSAPUBLIC_BLOB, blob);
}

std::string pem_wrap(const std::string& label, const std::string& der) {
  const std::string body = base64_encode(der);
  std::string out = "-----BEGIN " + label + "-----\n";
  for (size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----\n";
}

struct PemBlock {
  std::string label;
  std::string der;
};

// The first PEM block of the text; header lines are not supported.
std::optional<PemBlock> pem_read(const std::string& text) {
  const std::string begin = "-----BEGIN ";
  const size_t b = text.find(begin);
  if (b == std::string::npos) return std::nullopt;
  // The label runs up to the next "-----", and the END line must repeat that exact label;
  // body_start skips the five dashes that close the BEGIN line.
  const size_t label_end = text.find("-----", b + begin.size());
  if (label_end == std::string::npos) return std::nullopt;
  PemBlock block;
  block.label = text.substr(b + begin.size(), label_end - b - begin.size());
  const std::string end = "-----END " + block.label + "-----";
  const size_t body_start = label_end + 5;
  const size_t e = text.find(end, body_start);
  if (e == std::string::npos) return std::nullopt;
  std::string body;
  for (size_t i = body_start; i < e; ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') body += c;
  }
  auto der = base64_decode(body);
  if (!der) return std::nullopt;
  block.der = std::move(*der);
  return block;
}

Outcome<std::string> oaep(const RsaKey& key, bool encrypt, const std::string& input) {
  BCRYPT_OAEP_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM, nullptr, 0};  // MGF1 uses the same hash
  static UCHAR empty = 0;
  PUCHAR in = input.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(input.data()));
  const ULONG in_len = static_cast<ULONG>(input.size());
  auto op = encrypt ? BCryptEncrypt : BCryptDecrypt;
  ULONG size = 0;
  // The first call has no output buffer and only reports the size needed; the second call fills
  // the buffer, which is then trimmed to the number of bytes written.
  NTSTATUS s = op(key.handle, in, in_len, &padding, nullptr, 0, nullptr, 0, &size, BCRYPT_PAD_OAEP);
  if (s != 0) return CryptoError{status_text(encrypt ? "encryption failed" : "decryption failed", s)};
  std::string out(size, '\0');
  s = op(key.handle, in, in_len, &padding, nullptr, 0, reinterpret_cast<PUCHAR>(out.data()), size, &size,
         BCRYPT_PAD_OAEP);
  if (s != 0) {
    secure_wipe(out);
    return CryptoError{status_text(encrypt ? "encryption failed" : "decryption failed", s)};
  }
  out.resize(size);
  return out;
}

}  // namespace

Outcome<Key> generate_rsa_key() {
  BCRYPT_KEY_HANDLE h = nullptr;
  // Asks for a 2048-bit key. The pair is not usable until BCryptFinalizeKeyPair succeeds, and a
  // handle left by a failed step is destroyed before the error is returned.
  NTSTATUS s = BCryptGenerateKeyPair(rsa_provider(), &h, 2048, 0);  // public exponent 65537
  if (s == 0) s = BCryptFinalizeKeyPair(h, 0);
  if (s != 0) {
    if (h) BCryptDestroyKey(h);
    return CryptoError{status_text("key generation failed", s)};
  }
  return wrap(h);
}

Outcome<std::string> private_key_pem(const RsaKey& key) {
  auto blob = export_blob(key.handle, BCRYPT_RSAFULLPRIVATE_BLOB);
  if (!blob) return CryptoError{"private key export failed"};
  auto f = split_blob(*blob, true);
  secure_wipe(*blob);
  if (!f) return CryptoError{"unexpected private key blob"};
  // The blob gives its fields as e, n, p, q, dp, dq, qinv, d; they go to RsaPrivateNumbers in the
  // order n, e, d, p, q, dp, dq, qinv.
  RsaPrivateNumbers k{(*f)[1], (*f)[0], (*f)[7], (*f)[2], (*f)[3], (*f)[4], (*f)[5], (*f)[6]};
  for (auto& field : *f) secure_wipe(field);
  std::string der = der_pkcs8_rsa_private_key(k);
  // The private values are zeroed in the raw blob, in the split fields, in these numbers and
  // finally in the DER, so only the PEM text leaves; e and n are public and stay as they are.
  for (std::string* v : {&k.d, &k.p, &k.q, &k.dp, &k.dq, &k.qinv}) secure_wipe(*v);
  std::string pem = pem_wrap("PRIVATE KEY", der);
  secure_wipe(der);
  return pem;
}

Outcome<Key> parse_private_key_pem(const std::string& pem) {
  auto block = pem_read(pem);
  if (!block || block->label != "PRIVATE KEY") return CryptoError{"not a PKCS#8 PEM private key"};
  auto k = parse_pkcs8_rsa_private_key(block->der);
  secure_wipe(block->der);
  if (!k) return CryptoError{"not a PKCS#8 RSA private key"};
  const ULONG p_size = static_cast<ULONG>(k->p.size()), q_size = static_cast<ULONG>(k->q.size());
  // Rebuilds the full private blob in CNG's field order, left-padding dp, dq, qinv and d to the
  // lengths that split_blob reads, because DER integers carry no leading zero bytes.
  std::string blob = blob_header(BCRYPT_RSAFULLPRIVATE_MAGIC, k->n, static_cast<ULONG>(k->e.size()), p_size, q_size) +
                     k->e + k->n + k->p + k->q + left_pad(k->dp, p_size) + left_pad(k->dq, q_size) +
                     left_pad(k->qinv, p_size) + left_pad(k->d, k->n.size());
  for (std::string* v : {&k->d, &k->p, &k->q, &k->dp, &k->dq, &k->qinv}) secure_wipe(*v);
  return import_blob(BCRYPT_RSAFULLPRIVATE_BLOB, blob);
}

Outcome<std::string> public_key_text(const RsaKey& key) {
  auto blob = export_blob(key.handle, BCRYPT_RSAPUBLIC_BLOB);
  auto f = blob ? split_blob(*blob, false) : std::nullopt;
  if (!f) return CryptoError{"public key export failed"};
  // The result is the PEM text of a PKCS#1 RSA PUBLIC KEY, base64-encoded again as a whole;
  // split_blob puts e at index 0 and n at index 1.
  return base64_encode(pem_wrap("RSA PUBLIC KEY", der_rsa_public_key({(*f)[1], (*f)[0]})));
}

Outcome<Key> parse_public_key_pem(const std::string& pem) {
  auto block = pem_read(pem);
  if (!block) return CryptoError{"no PEM block"};
  std::optional<RsaPublicNumbers> k;
  // Takes the PKCS#1 label RSA PUBLIC KEY or the SubjectPublicKeyInfo label PUBLIC KEY; any other
  // label leaves k empty and leads to the error below.
  if (block->label == "RSA PUBLIC KEY") k = parse_rsa_public_key(block->der);
  if (block->label == "PUBLIC KEY") k = parse_rsa_spki(block->der);  // rsaEncryption only
  if (!k) return CryptoError{"not an RSA public key"};
  return import_public(*k);
}

Outcome<std::string> oaep_encrypt(const RsaKey& key, const std::string& plaintext) { return oaep(key, true, plaintext); }

Outcome<std::string> oaep_decrypt(const RsaKey& key, const std::string& ciphertext) { return oaep(key, false, ciphertext); }

}  // namespace nodara::crypto
