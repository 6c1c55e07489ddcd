#include "http/cors.hpp"

namespace nodara::svc {

namespace {
std::string normalise(std::string o) {
  while (!o.empty() && o.back() == '/') o.pop_back();
  for (auto& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return o;
}
}  // namespace

CorsPolicy::CorsPolicy(std::vector<std::string> origins) {
  for (auto& o : origins) origins_.push_back(normalise(o));
}

bool CorsPolicy::allowed(const std::string& origin) const {
  // An absent Origin is never allowed, so no CORS header gets echoed.
  if (origin.empty()) return false;
  auto o = normalise(origin);
  if (o.rfind("nodara-app://", 0) == 0) return true;
  for (const auto& a : origins_)
    if (a == o) return true;
  return false;
}

}  // namespace nodara::svc
