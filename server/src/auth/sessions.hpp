#pragma once
// Sessions and their tokens: a session row per sign-in, a chain of refresh tokens per session
// (each refresh revokes the presented token and issues its successor), and short-lived access
// tokens (JWTs) that carry the session id.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/auth_error.hpp"
#include "auth/auth_settings.hpp"
#include "db/database.hpp"
#include "velmora/result.hpp"

namespace velmora::server::auth {

// Starts a session for the user, signed in by `method` ("password", "otp", "recovery"…), and
// returns the session answer: tokens, expiry and the user.
Result<nlohmann::json, AuthError> start_session(Transaction& tx, const AuthSettings& settings,
                                                const std::string& user_id, std::string_view method,
                                                std::int64_t now);

// Rotates a refresh token. Presenting a token that was already rotated means it leaked or was
// copied: the whole session is ended, so neither holder keeps it.
Result<nlohmann::json, AuthError> refresh_session(Transaction& tx, const AuthSettings& settings,
                                                  std::string_view refresh_token, std::int64_t now);

// Raises the session to aal2 after a second factor was verified by `method` ("totp"), recording
// it first in the session's `amr`, and answers with fresh tokens. The session's earlier refresh
// tokens are retired (presenting one later counts as reuse), so only the new one continues it.
Result<nlohmann::json, AuthError> elevate_session(Transaction& tx, const AuthSettings& settings,
                                                  const std::string& session_id, std::string_view method,
                                                  std::int64_t now);

// Whether the session behind an access token still exists (it ends on logout or reuse).
Result<bool, AuthError> session_exists(Transaction& tx, const std::string& session_id);

enum class LogoutScope { global, local, others };
// Ends the caller's session (local), all the user's sessions (global) or all but the caller's.
Result<void, AuthError> end_sessions(Transaction& tx, const std::string& user_id, const std::string& session_id,
                                     LogoutScope scope);

}  // namespace velmora::server::auth
