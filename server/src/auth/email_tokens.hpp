#pragma once
// What e-mails carry: a link token and a six-digit code for the same purpose, each single use
// and short-lived, and the PKCE flow that lets the requesting browser finish the sign-in.

#include <cstdint>
#include <optional>
#include <string>

#include "auth/auth_error.hpp"
#include "auth/pkce.hpp"
#include "db/database.hpp"
#include "velmora/result.hpp"

namespace velmora::server::auth {

// Link types: "signup", "recovery", "invite", "magiclink", "email_change".
bool is_email_token_type(const std::string& type);

struct EmailToken {
    std::string link_token;
    std::string code;
};

struct UsedEmailToken {
    std::string user_id;
    std::string type;
    std::string address;
    std::optional<std::string> flow_state_id;
    std::optional<std::string> redirect_to;
};

// Issues a token for the user, replacing earlier unused ones of the same type, so only the
// newest e-mail's link works.
Result<EmailToken, AuthError> issue_email_token(Transaction& tx, const std::string& user_id, const std::string& type,
                                                const std::string& address, const std::optional<std::string>& flow_state_id,
                                                const std::string& redirect_to, int lifetime_seconds);

// Uses up a token from a link (`type` "email" matches signup and magiclink links), or a code
// typed for `email`. Nullopt when there is no such unexpired token.
Result<std::optional<UsedEmailToken>, AuthError> use_link_token(Transaction& tx, const std::string& type,
                                                                const std::string& link_token);
Result<std::optional<UsedEmailToken>, AuthError> use_code(Transaction& tx, const std::string& type,
                                                          const std::string& email, const std::string& code);

Result<std::string, AuthError> create_flow_state(Transaction& tx, const std::optional<std::string>& user_id,
                                                 const PkceChallenge& challenge, const std::string& authentication_method);
// Gives the flow a fresh single-use authorisation code (returned; only its hash is stored).
Result<std::string, AuthError> issue_auth_code(Transaction& tx, const std::string& flow_state_id);

struct RedeemedFlow {
    std::string user_id;
    std::string authentication_method;
};
// Exchanges a code for its flow: the code works once (even a wrong verifier uses it up), within
// `lifetime_seconds` of being issued, and only with the verifier matching the flow's challenge.
Result<RedeemedFlow, AuthError> redeem_auth_code(Transaction& tx, const std::string& auth_code,
                                                 const std::string& code_verifier, int lifetime_seconds);

}  // namespace velmora::server::auth
