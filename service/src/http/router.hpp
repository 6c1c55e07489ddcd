#pragma once
// Method + path pattern -> handler. Patterns are "/"-separated segments where
// "{name}" captures one segment; a literal segment wins over a capture.
#include <functional>
#include <string>
#include <vector>

#include "http/message.hpp"

namespace nodara::svc {

// Where a handler runs: on the I/O thread (never blocks), on the worker pool
// (database, outbound HTTP), or on the password-hashing pool.
enum class Work { Inline, Blocking, Hashing };

using Handler = std::function<Response(Request&)>;

struct Route {
  http::verb method;
  std::vector<std::string> segments;
  Handler handler;
  Work work;
};

class Router {
public:
  void add(http::verb method, std::string_view pattern, Work work, Handler handler);

  struct Match {
    const Route* route = nullptr;
    bool pathKnown = false;          // some route has this path (405 when the method differs)
    std::vector<std::string> allowed;  // methods for that path
  };
  // Fills req.params on a match.
  Match match(Request& req) const;

private:
  std::vector<Route> routes_;
};

std::vector<std::string> splitPath(std::string_view path);

}  // namespace nodara::svc
