/*
 * Encodes and decodes the DER structures of RSA keys using a small tag-length-value writer and a
 * reader that takes one element at a time from the front of a string_view. Encoders nest tlv
 * output through sequence, so each layer's length is known before its header is written. Parsers
 * take each expected element in order. They return nullopt on a wrong tag, a truncated length or
 * leftover bytes at any level.
 */
#include "crypto/rsa_der.h"

#include <initializer_list>

namespace nodara::crypto {
namespace {

constexpr unsigned char kSequence = 0x30, kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04, kNull = 0x05,
                        kOid = 0x06;
// 1.2.840.113549.1.1.1 (rsaEncryption)
constexpr std::string_view kRsaEncryptionOid("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 9);

// Writes a definite-length header: the short form for lengths below 128, otherwise 0x80 plus a
// count of big-endian length bytes. A 300-byte value gets count 2 and the header bytes 82 01 2C.
std::string tlv(unsigned char tag, std::string_view value) {
  std::string out;
  out.reserve(value.size() + 6);
  out.push_back(static_cast<char>(tag));
  const size_t n = value.size();
  if (n < 0x80) {
    out.push_back(static_cast<char>(n));
  } else {
    int count = 0;
    for (size_t v = n; v > 0; v >>= 8) ++count;
    out.push_back(static_cast<char>(0x80 | count));
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  }
  out.append(value);
  return out;
}

// Writes a minimal DER INTEGER from an unsigned magnitude. Leading zero bytes are dropped, and one
// zero byte is put back when the first byte has its top bit set. So 0x80 becomes 02 02 00 80, and
// an empty magnitude becomes 02 01 00, which is zero.
std::string integer(std::string_view magnitude) {
  size_t start = 0;
  while (start < magnitude.size() && magnitude[start] == 0) ++start;
  const std::string_view v = magnitude.substr(start);
  if (!v.empty() && !(static_cast<unsigned char>(v[0]) & 0x80)) return tlv(kInteger, v);
  std::string padded;
  padded.reserve(v.size() + 1);
  padded.push_back('\0');
  padded.append(v);
  return tlv(kInteger, padded);
}

std::string sequence(std::initializer_list<std::string> items) {
  std::string body;
  for (const auto& i : items) body += i;
  return tlv(kSequence, body);
}

std::string rsa_algorithm() { return sequence({tlv(kOid, kRsaEncryptionOid), tlv(kNull, "")}); }

// Reads one TLV of the expected tag from the front of `in`.
std::optional<std::string_view> take(std::string_view& in, unsigned char tag) {
  if (in.size() < 2 || static_cast<unsigned char>(in[0]) != tag) return std::nullopt;
  size_t len = static_cast<unsigned char>(in[1]);
  size_t pos = 2;
  // In the long form the low seven bits count the length bytes that follow. A count above four, or
  // zero (indefinite length), is refused.
  if (len & 0x80) {
    const size_t count = len & 0x7F;
    if (count == 0 || count > 4 || in.size() < 2 + count) return std::nullopt;
    len = 0;
    for (size_t i = 0; i < count; ++i) len = (len << 8) | static_cast<unsigned char>(in[2 + i]);
    pos += count;
  }
  // Here pos never exceeds in.size(), so the subtraction cannot wrap. A header claiming more bytes
  // than remain, such as 30 82 FF FF, fails.
  if (in.size() - pos < len) return std::nullopt;
  std::string_view value = in.substr(pos, len);
  // On success the element is consumed, leaving `in` at its next sibling.
  in.remove_prefix(pos + len);
  return value;
}

// A non-negative INTEGER as its magnitude without leading zero bytes.
std::optional<std::string> take_unsigned(std::string_view& in) {
  auto v = take(in, kInteger);
  // An INTEGER whose first byte has the top bit set would be negative, and an empty INTEGER is
  // malformed; both are refused.
  if (!v || v->empty() || (static_cast<unsigned char>((*v)[0]) & 0x80)) return std::nullopt;
  while (v->size() > 1 && (*v)[0] == 0) v->remove_prefix(1);
  // Zero comes back as an empty string, the same form integer() writes as zero; the version checks
  // rely on this.
  if (*v == std::string_view("\0", 1)) return std::string();
  return std::string(*v);
}

bool take_rsa_algorithm(std::string_view& in) {
  auto alg = take(in, kSequence);
  if (!alg) return false;
  auto oid = take(*alg, kOid);
  if (!oid || *oid != kRsaEncryptionOid) return false;
  if (!alg->empty() && !take(*alg, kNull)) return false;  // parameters: NULL or absent
  // Any element after the parameters makes the AlgorithmIdentifier invalid.
  return alg->empty();
}

}  // namespace

std::string der_rsa_public_key(const RsaPublicNumbers& key) { return sequence({integer(key.n), integer(key.e)}); }

// Expects exactly one SEQUENCE holding the modulus and then the exponent, with no bytes after
// either of them.
std::optional<RsaPublicNumbers> parse_rsa_public_key(std::string_view der) {
  auto seq = take(der, kSequence);
  if (!seq || !der.empty()) return std::nullopt;
  auto n = take_unsigned(*seq);
  auto e = n ? take_unsigned(*seq) : std::nullopt;
  if (!e || !seq->empty()) return std::nullopt;
  return RsaPublicNumbers{*n, *e};
}

std::optional<RsaPublicNumbers> parse_rsa_spki(std::string_view der) {
  auto seq = take(der, kSequence);
  if (!seq || !der.empty() || !take_rsa_algorithm(*seq)) return std::nullopt;
  auto bits = take(*seq, kBitString);
  // The first byte of the BIT STRING counts unused bits and must be zero; the remaining bytes are
  // the PKCS#1 key.
  if (!bits || bits->empty() || (*bits)[0] != 0 || !seq->empty()) return std::nullopt;
  return parse_rsa_public_key(bits->substr(1));
}

std::string der_pkcs8_rsa_private_key(const RsaPrivateNumbers& k) {
  // Writes the RSAPrivateKey fields in their required order, starting with version 0 for a
  // two-prime key. The outer PKCS#8 wrapper adds its own version 0 and the rsaEncryption
  // identifier.
  const std::string pkcs1 = sequence({integer(std::string_view("", 0)), integer(k.n), integer(k.e), integer(k.d),
                                      integer(k.p), integer(k.q), integer(k.dp), integer(k.dq), integer(k.qinv)});
  return sequence({integer(std::string_view("", 0)), rsa_algorithm(), tlv(kOctetString, pkcs1)});
}

std::optional<RsaPrivateNumbers> parse_pkcs8_rsa_private_key(std::string_view der) {
  auto info = take(der, kSequence);
  if (!info || !der.empty()) return std::nullopt;
  auto version = take_unsigned(*info);
  // An empty version means the INTEGER was zero.
  if (!version || !version->empty() || !take_rsa_algorithm(*info)) return std::nullopt;
  auto octets = take(*info, kOctetString);  // optional attributes may follow
  if (!octets) return std::nullopt;
  auto key = take(*octets, kSequence);
  if (!key || !octets->empty()) return std::nullopt;
  auto key_version = take_unsigned(*key);
  if (!key_version || !key_version->empty()) return std::nullopt;  // two-prime keys only
  RsaPrivateNumbers k;
  // Fields are filled in the order der_pkcs8_rsa_private_key writes them. For input with minimal
  // integers, a parse followed by an encode reproduces the same bytes.
  for (std::string* field : {&k.n, &k.e, &k.d, &k.p, &k.q, &k.dp, &k.dq, &k.qinv}) {
    auto v = take_unsigned(*key);
    if (!v) return std::nullopt;
    *field = std::move(*v);
  }
  // Any element after qinv is refused.
  if (!key->empty()) return std::nullopt;
  return k;
}

}  // namespace nodara::crypto
