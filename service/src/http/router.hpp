#pragma once
// Method + path pattern -> handler. Patterns are "/"-separated segments where
// "{name}" captures one segment; a literal segment wins over a capture. Every
// route carries its access policy, which the router checks before the handler.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/policy.hpp"
#include "http/message.hpp"

namespace nodara::svc {

// Where a handler runs: on the I/O thread (never blocks), on the worker pool
// (database, outbound HTTP), or on the password-hashing pool.
enum class Work { Inline, Blocking, Hashing };

using Handler = std::function<Response(Request&)>;

// Decides whether a request meets a policy (throws ApiError when not) and
// answers the signed-in user, if the policy needs one.
class Gate {
public:
  virtual ~Gate() = default;
  virtual std::shared_ptr<const User> admit(const Policy& policy, const Request& req) = 0;
};

struct Route {
  http::verb method;
  std::string pattern;
  std::vector<std::string> segments;
  Policy policy;
  Work work;
  Handler handler;
};

class Router {
public:
  explicit Router(Gate& gate) : gate_(gate) {}

  // A route is only ever added together with its policy. Policies that need a
  // session look the account up, so their handlers may not run on the I/O thread.
  void add(http::verb method, std::string_view pattern, Policy policy, Work work, Handler handler);

  struct Match {
    const Route* route = nullptr;
    bool pathKnown = false;            // some route has this path (405 when the method differs)
    std::vector<std::string> allowed;  // methods for that path
  };
  // Fills req.params on a match.
  Match match(Request& req) const;

  // Checks the route's policy, then runs its handler. Throws ApiError when refused.
  Response run(const Route& route, Request& req) const;

  const std::vector<Route>& routes() const { return routes_; }

private:
  Gate& gate_;
  std::vector<Route> routes_;
};

std::vector<std::string> splitPath(std::string_view path);

}  // namespace nodara::svc
