/*
 * Checks the POSIX texts: the system description, then the errno in parentheses, both for a raw
 * errno and for the error_code that a failed directory_iterator sets.
 */
#include "platform/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace nodara::platform {
namespace {

TEST(OsError, DescriptionFollowedByCode) {
  EXPECT_EQ(os_error_reason(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_reason(EACCES), "Permission denied (os error 13)");

  std::error_code ec;
  std::filesystem::directory_iterator("/nonexistent/folder", ec);
  EXPECT_EQ(os_error_reason(ec), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace nodara::platform
