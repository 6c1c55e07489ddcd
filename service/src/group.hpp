#pragma once
// An endpoint group: one folder under src/ with its routes, its repository and
// whatever else it needs. main.cpp builds every group of endpointGroups() and
// lets each add its routes.
#include <cstdint>
#include <memory>
#include <vector>

#include "http/router.hpp"

namespace nodara::svc {

struct App;

class Group {
public:
  virtual ~Group() = default;
  // Adds the group's routes, each with its access policy.
  virtual void addRoutes(Router& router) = 0;
  // Runs now and then on a worker thread: drops the group's expired rows.
  virtual void purge(std::int64_t /*nowMs*/) {}
};

struct GroupEntry {
  const char* name;
  std::unique_ptr<Group> (*make)(App& app);
};

// Every endpoint group of the service, in registration order.
const std::vector<GroupEntry>& endpointGroups();

}  // namespace nodara::svc
