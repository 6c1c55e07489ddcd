#pragma once
// What the service asks of GitHub for a signed-in user with the access token kept
// from their last GitHub sign-in or link: their repositories, and whether GitHub
// still answers for the account.
#include "github/github_tokens.hpp"
#include "group.hpp"

namespace nodara::svc {

std::unique_ptr<Group> makeGithubGroup(App& app);

}  // namespace nodara::svc
