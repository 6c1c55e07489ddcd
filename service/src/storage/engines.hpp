#pragma once
#include <memory>
#include <string>

#include "storage/database.hpp"

namespace nodara::svc {

std::unique_ptr<Database> openSqlite(const std::string& path, std::size_t poolSize);
// timeoutSeconds: how long connecting, and each statement's answer, may take.
std::unique_ptr<Database> openPostgres(const std::string& conninfo, std::size_t poolSize, int timeoutSeconds);

}  // namespace nodara::svc
