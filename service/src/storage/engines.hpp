#pragma once
#include <memory>
#include <string>

#include "storage/database.hpp"

namespace nodara::svc {

std::unique_ptr<Database> openSqlite(const std::string& path, std::size_t poolSize);
std::unique_ptr<Database> openPostgres(const std::string& conninfo, std::size_t poolSize);

}  // namespace nodara::svc
