#pragma once
// Store plug-in: per-user key/value stores, one JSON file each in the
// application's data folder. Every change is saved atomically before it is
// answered; operations run one at a time, in arrival order.
#include "plugins/plugin.h"

#include <boost/asio/thread_pool.hpp>

#include <filesystem>
#include <map>

namespace nodara::host {

// A store name is a plain file name: no path separators, not "." or "..".
bool is_valid_store_name(std::string_view name);

class StorePlugin final : public Plugin {
 public:
  explicit StorePlugin(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~StorePlugin() override { serial_.join(); }
  std::string_view name() const override { return "store"; }
  void call(const std::string& operation, const Json& args, Reply reply) override;

  // The work of one operation (worker thread); throws ArgumentError or StoreError.
  Json run(const std::string& operation, const Json& args);

 private:
  Json& open(const std::string& store);
  void save(const std::string& store);
  Json read_file(const std::string& store) const;

  std::filesystem::path folder_;
  std::map<std::string, Json> stores_;  // worker thread only
  boost::asio::thread_pool serial_{1};
};

struct StoreError {
  std::string message;
};

}  // namespace nodara::host
