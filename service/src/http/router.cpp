/*
 * Keeps routes in the order they were added and resolves a request in two passes. The first pass
 * finds the most specific path shape among all methods; the second picks the method among routes
 * of exactly that shape. A wrong method on a known path therefore answers 405 instead of falling
 * through to a less specific route.
 */
#include "http/router.hpp"

#include <stdexcept>

namespace nodara::svc {

// Empty segments are dropped, so "/api//x/" and "api/x" both give {"api","x"}.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    auto j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    out.emplace_back(path.substr(i, j - i));
    i = j;
  }
  return out;
}

void Router::add(http::verb method, std::string_view pattern, Policy policy, Work work, Handler handler) {
  if (policy.needsSession() && work == Work::Inline) {
    throw std::logic_error("route " + std::string(pattern) + ": a policy that needs a session cannot run inline");
  }
  // A workspace policy reads its id from this capture, so a missing one is caught when the route
  // is added, not on a request.
  if (policy.kind == Policy::Kind::Workspace &&
      std::string(pattern).find("{" + policy.idParam + "}") == std::string::npos) {
    throw std::logic_error("route " + std::string(pattern) + ": the policy's id parameter is not in the path");
  }
  routes_.push_back(Route{method, std::string(pattern), splitPath(pattern), std::move(policy), work, std::move(handler)});
}

Response Router::run(const Route& route, Request& req) const {
  req.user = gate_.admit(route.policy, req);
  return route.handler(req);
}

namespace {

// "{}" is shorter than three characters, so it counts as a literal.
bool isCapture(const std::string& seg) { return seg.size() > 2 && seg.front() == '{' && seg.back() == '}'; }

// Literal segments earlier in the path make a route more specific.
bool moreSpecific(const Route& a, const Route& b) {
  // Both routes have the same segment count here; the first position where one is literal and the
  // other a capture decides, so "/a/{x}" beats "/{y}/b".
  for (std::size_t i = 0; i < a.segments.size(); ++i) {
    bool la = !isCapture(a.segments[i]), lb = !isCapture(b.segments[i]);
    if (la != lb) return la;
  }
  return false;
}

}  // namespace

Router::Match Router::match(Request& req) const {
  // Segments are matched raw and decoded afterwards, so "%2F" never splits a segment.
  auto segs = splitPath(req.path);
  Match m;
  const Route* bestAnyMethod = nullptr;
  for (const auto& r : routes_) {
    if (r.segments.size() != segs.size()) continue;
    bool ok = true;
    for (std::size_t i = 0; i < segs.size() && ok; ++i) {
      if (!isCapture(r.segments[i]) && r.segments[i] != segs[i]) ok = false;
    }
    if (!ok) continue;
    // Only a strictly more specific route replaces the best, so among equally specific shapes the
    // first one added wins.
    if (!bestAnyMethod || moreSpecific(r, *bestAnyMethod)) bestAnyMethod = &r;
  }
  if (!bestAnyMethod) return m;
  // Among the routes with the most specific shape, pick the one for this method.
  m.pathKnown = true;
  for (const auto& r : routes_) {
    // Shapes compare by pattern text, so "{id}" and "{name}" at the same position count as
    // different shapes.
    if (r.segments != bestAnyMethod->segments) continue;
    m.allowed.emplace_back(http::to_string(r.method));
    // HEAD is served by a GET route; the first route added for the method wins.
    if (r.method == req.method || (req.method == http::verb::head && r.method == http::verb::get)) {
      if (!m.route) m.route = &r;
    }
  }
  if (m.route) {
    req.params.clear();
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const auto& p = m.route->segments[i];
      // The capture name loses its braces: pattern "{id}" with segment "a%20b" sets params["id"]
      // to "a b".
      if (isCapture(p)) req.params[p.substr(1, p.size() - 2)] = percentDecode(segs[i], false);
    }
  }
  return m;
}

}  // namespace nodara::svc
