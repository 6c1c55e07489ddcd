#pragma once
// The client a request counts against for rate limits and connection caps.
// Behind a reverse proxy the socket's peer is the proxy: only then is
// X-Forwarded-For believed. IPv6 clients are keyed by their /64, since one
// subscriber usually holds a whole /64.
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace nodara::svc {

class ClientAddresses {
public:
  explicit ClientAddresses(const std::vector<std::string>& trustedProxies);

  // The client's address: the socket peer, or, when the peer is a trusted proxy,
  // the nearest address in X-Forwarded-For that is not itself a trusted proxy.
  std::string clientAddress(const std::string& peer, const std::string& forwardedFor) const;
  // The key limits count against: the address, or "a:b:c:d::/64" for IPv6.
  static std::string keyOf(const std::string& address);

  bool trusted(const std::string& address) const;

private:
  std::vector<boost::asio::ip::address> proxies_;
};

}  // namespace nodara::svc
