#pragma once
// Blocking outbound HTTPS requests (OAuth provider calls); run on the worker pool.
#include <string>
#include <vector>

namespace nodara::svc {

struct HttpReply {
  long status = 0;  // 0: no answer
  std::string body;
  std::string error;
};

HttpReply httpRequest(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                      const std::string& body = {});

}  // namespace nodara::svc
