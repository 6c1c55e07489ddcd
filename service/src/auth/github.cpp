/*
 * Builds GitHub's authorize URL and turns the callback's code into an identity. The code is
 * exchanged for an access token, and that token then reads /user and /user/emails. A failed
 * exchange or user lookup throws std::runtime_error with a text for the browser. A failed email
 * lookup is not fatal and leaves verifiedEmail empty.
 */
#include "auth/github.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "http/message.hpp"
#include "util/http_client.hpp"

namespace nodara::svc {

namespace {
// The same URL goes into the authorize link and the token exchange, and GitHub checks that they
// match.
std::string callbackUrl(const Settings& s) { return s.publicUrl + "/api/auth/github/callback"; }
}  // namespace

std::string githubAuthorizeUrl(const Settings& s, const std::string& nonce) {
  return s.githubOAuthUrl + "/login/oauth/authorize?client_id=" + percentEncode(s.githubClientId) +
         "&redirect_uri=" + percentEncode(callbackUrl(s)) + "&scope=" + percentEncode(s.githubScopes) +
         "&state=" + percentEncode(nonce);
}

GithubIdentity githubIdentity(const Settings& s, const std::string& code) {
  std::string form = "client_id=" + percentEncode(s.githubClientId) +
                     "&client_secret=" + percentEncode(s.githubClientSecret) + "&code=" + percentEncode(code) +
                     "&redirect_uri=" + percentEncode(callbackUrl(s));
  auto tokenReply = httpRequest("POST", s.githubOAuthUrl + "/login/oauth/access_token",
                                {"Accept: application/json", "Content-Type: application/x-www-form-urlencoded"}, form);
  // Parsing with exceptions off turns an unreadable body into a discarded value, which fails
  // is_object and reaches the throw below.
  auto tokenJson = nlohmann::json::parse(tokenReply.body, nullptr, false);
  if (tokenReply.status != 200 || !tokenJson.is_object() || !tokenJson.contains("access_token") ||
      !tokenJson["access_token"].is_string()) {
    throw std::runtime_error("GitHub did not accept the sign-in. Please start again.");
  }
  // Never logged; it is stored only sealed, and only once the person confirms.
  const std::string accessToken = tokenJson["access_token"].get<std::string>();
  const std::string auth = "Authorization: Bearer " + accessToken;
  const std::vector<std::string> headers = {auth, "Accept: application/vnd.github+json"};
  auto userReply = httpRequest("GET", s.githubApiUrl + "/user", headers);
  auto user = nlohmann::json::parse(userReply.body, nullptr, false);
  if (userReply.status != 200 || !user.is_object() || !user.contains("id")) {
    throw std::runtime_error("GitHub did not share your account details. Please start again.");
  }
  GithubIdentity id;
  id.accessToken = accessToken;
  // A numeric id becomes its decimal text, so 12345 gives "12345"; any other JSON value is kept as
  // its dumped text.
  id.id = user["id"].is_number() ? std::to_string(user["id"].get<long long>()) : user["id"].dump();
  id.login = user.value("login", "");
  id.name = user.contains("name") && user["name"].is_string() ? user["name"].get<std::string>() : id.login;
  if (id.name.empty()) id.name = id.login;
  id.avatarUrl = user.contains("avatar_url") && user["avatar_url"].is_string() ? user["avatar_url"].get<std::string>() : "";
  // GitHub lists granted scopes with commas, so "repo,read:user" is stored as "repo read:user".
  id.scopes = tokenJson.value("scope", "");
  for (auto& c : id.scopes)
    if (c == ',') c = ' ';
  auto emailsReply = httpRequest("GET", s.githubApiUrl + "/user/emails", headers);
  auto emails = nlohmann::json::parse(emailsReply.body, nullptr, false);
  if (emailsReply.status == 200 && emails.is_array()) {
    // Only an address marked both primary and verified is taken; if several match, the last one
    // wins.
    for (const auto& e : emails) {
      if (e.is_object() && e.value("primary", false) && e.value("verified", false) && e.contains("email") &&
          e["email"].is_string()) {
        id.verifiedEmail = e["email"].get<std::string>();
      }
    }
  }
  return id;
}

}  // namespace nodara::svc
