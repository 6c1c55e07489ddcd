/*
 * Turns a socket peer and an X-Forwarded-For header into the address a client is counted under,
 * and that address into the key limits use. Every address is canonicalised, so an IPv4-mapped IPv6
 * peer and the same plain IPv4 address compare equal. The trusted-proxy list is parsed once at
 * construction and is consulted only through trusted().
 */
#include "http/client_address.hpp"

#include <stdexcept>

namespace nodara::svc {

namespace ip = boost::asio::ip;

namespace {

std::string trim(std::string s) {
  auto b = s.find_first_not_of(" \t");
  auto e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Plain IPv4 for IPv4-mapped IPv6 peers, so one client has one form.
ip::address canonical(ip::address a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, a.to_v6());
  return a;
}

}  // namespace

ClientAddresses::ClientAddresses(const std::vector<std::string>& trustedProxies) {
  for (const auto& p : trustedProxies) {
    boost::system::error_code ec;
    auto a = ip::make_address(trim(p), ec);
    // A bad entry stops construction instead of being skipped.
    if (ec) throw std::invalid_argument("--trusted-proxy: not an IP address: " + p);
    proxies_.push_back(canonical(a));
  }
}

bool ClientAddresses::trusted(const std::string& address) const {
  boost::system::error_code ec;
  auto a = ip::make_address(address, ec);
  // An unparseable address is never trusted.
  if (ec) return false;
  a = canonical(a);
  for (const auto& p : proxies_)
    if (p == a) return true;
  return false;
}

std::string ClientAddresses::clientAddress(const std::string& peer, const std::string& forwardedFor) const {
  boost::system::error_code ec;
  auto peerAddr = ip::make_address(peer, ec);
  // A peer that does not parse is kept as given; trusted() then rejects it, so it is returned
  // unchanged.
  std::string client = ec ? peer : canonical(peerAddr).to_string();
  if (proxies_.empty() || forwardedFor.empty() || !trusted(client)) return client;
  // Walk from the nearest hop outwards; the first address no trusted proxy added is the client.
  std::string rest = forwardedFor;
  while (!rest.empty()) {
    auto comma = rest.rfind(',');
    std::string hop = trim(comma == std::string::npos ? rest : rest.substr(comma + 1));
    rest = comma == std::string::npos ? "" : rest.substr(0, comma);
    auto a = ip::make_address(hop, ec);
    if (ec) return client;  // garbage: keep the last address we could believe
    client = canonical(a).to_string();
    if (!trusted(client)) return client;
  }
  return client;
}

std::string ClientAddresses::keyOf(const std::string& address) {
  boost::system::error_code ec;
  auto a = ip::make_address(address, ec);
  // IPv4 and unparseable addresses are their own key.
  if (ec || !a.is_v6()) return address;
  auto bytes = a.to_v6().to_bytes();
  // Zeroing the last 8 bytes keeps the /64 prefix: 2001:db8:1:2:3:4:5:6 gives "2001:db8:1:2::/64".
  for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
  return ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace nodara::svc
