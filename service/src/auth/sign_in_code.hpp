#pragma once
// The browser sign-in's confirmation step: the short code both sides show, and
// the provider's identity held (sealed) until the person confirms.
#include <optional>
#include <string>

#include "auth/github.hpp"

namespace nodara::svc {

// The short code a browser sign-in shows on its confirmation page and the app
// beside its spinner, so the person can tell that the request is theirs:
// SHA-256 of the UTF-8 state; each of the first 8 bytes, taken modulo 32, picks a
// letter of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"; shown as "XXXX-XXXX".
std::string signInCode(const std::string& state);

// The identity is kept in the database between the provider's answer and the
// confirmation, sealed with a key derived from the service's secret, so a copy of
// the database does not tell whose sign-ins were pending. It carries the access
// token only as `sealedToken` (sealed with the token key), never in the clear.
std::string sealIdentity(const std::string& secret, const GithubIdentity& id);
std::optional<GithubIdentity> openIdentity(const std::string& secret, const std::string& sealed);

}  // namespace nodara::svc
