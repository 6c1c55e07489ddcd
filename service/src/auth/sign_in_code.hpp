#pragma once
#include <string>

namespace nodara::svc {

// The short code a browser sign-in shows on its confirmation page and the app
// beside its spinner, so the person can tell that the request is theirs:
// SHA-256 of the UTF-8 state; each of the first 8 bytes, taken modulo 32, picks a
// letter of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"; shown as "XXXX-XXXX".
std::string signInCode(const std::string& state);

}  // namespace nodara::svc
