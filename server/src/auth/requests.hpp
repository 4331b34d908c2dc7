#pragma once
// Reading request bodies: every field is checked for presence and type before use, so a
// malformed body is a clear 400 and never reaches the database.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/auth_error.hpp"
#include "auth/pkce.hpp"
#include "http/exchange.hpp"
#include "velmora/result.hpp"

namespace velmora::server::auth {

// The body as a JSON object; an empty body counts as {}.
Result<nlohmann::json, AuthError> parse_body_object(const HttpRequest& request);

// Trimmed and lower-cased; addresses are compared in this form.
std::string normalize_email(std::string_view email);
bool is_valid_email(std::string_view normalized);

// A required, well-formed e-mail address from `field`, normalised.
Result<std::string, AuthError> required_email(const nlohmann::json& body, const char* field = "email");
// A required non-empty string.
Result<std::string, AuthError> required_string(const nlohmann::json& body, const char* field);
// A string that may be absent or null.
Result<std::optional<std::string>, AuthError> optional_string(const nlohmann::json& body, const char* field);
// An object that may be absent or null (then {}).
Result<nlohmann::json, AuthError> optional_object(const nlohmann::json& body, const char* field);
// code_challenge and code_challenge_method: both absent/null, or a valid pair.
Result<std::optional<PkceChallenge>, AuthError> optional_pkce(const nlohmann::json& body);

// The password rule the account screens state: at least 12 characters, with a letter and a digit.
// Every way to set a password goes through it (sign-up, a change or a recovery's new password,
// and accounts an operator creates), refusing with the `weak_password` shape and its reasons.
Result<void, AuthError> check_password_strength(std::string_view password);

}  // namespace velmora::server::auth
