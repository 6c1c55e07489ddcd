#pragma once
// Credentials plug-in: named secrets ("nodara_…") in the OS credential store,
// under the application identifier as the service.
#include "plugins/plugin.h"

#include <boost/asio/thread_pool.hpp>

namespace nodara::host {

class CredentialsPlugin final : public Plugin {
 public:
  CredentialsPlugin(boost::asio::thread_pool& pool, std::string service) : pool_(pool), service_(std::move(service)) {}
  std::string_view name() const override { return "credentials"; }
  void call(const std::string& operation, const Json& args, Reply reply) override;

 private:
  boost::asio::thread_pool& pool_;
  std::string service_;
};

}  // namespace nodara::host
