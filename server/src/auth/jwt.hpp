#pragma once
// HS256 JSON Web Tokens: the access tokens that the auth service issues and that every other
// service checks on each request. Only HS256 is accepted, whatever the token's header claims,
// so a token cannot pick a weaker algorithm (or none) for itself.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velmora/result.hpp"

namespace velmora::server::auth {

// Encodes `claims` as a compact HS256 token signed with `secret`.
std::string sign_jwt(const nlohmann::json& claims, std::string_view secret);

// Checks the token's shape, algorithm and signature (compared in constant time), then `exp`
// (required) and `nbf` (when present) against `now` (Unix seconds). Returns the claims object,
// or a short reason fit for an error message ("token is expired", "signature is invalid", …).
Result<nlohmann::json, std::string> verify_jwt(std::string_view token, std::string_view secret,
                                               std::int64_t now);

// base64url without padding, as JWTs and PKCE use it.
std::string base64url_encode(std::string_view bytes);
Result<std::string, std::string> base64url_decode(std::string_view text);

}  // namespace velmora::server::auth
