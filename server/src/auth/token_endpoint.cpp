// POST /token?grant_type=password|refresh_token|pkce: everything that hands out a session.

#include "auth/auth_context.hpp"
#include "auth/auth_db.hpp"
#include "auth/email_tokens.hpp"
#include "auth/requests.hpp"
#include "auth/secrets.hpp"
#include "auth/sessions.hpp"
#include "auth/url_text.hpp"
#include "auth/user_store.hpp"

namespace velmora::server::auth {
namespace {

// Used alike for an unknown address, an account without a password and a wrong password, so the
// answer does not tell which it was.
AuthError invalid_credentials() { return {400, "invalid_credentials", "Invalid login credentials"}; }

Result<HttpResponse, AuthError> session_response(const Result<nlohmann::json, AuthError>& session) {
    if (!session) return fail(session.error());
    return json_response(200, *session);
}

// The order matters: the fields are checked first, then the rate limit, then the account and
// password, and only then the account's state.
Result<HttpResponse, AuthError> password_grant(AuthContext& context, const HttpRequest& request,
                                               const nlohmann::json& body) {
    if (!body.contains("email") && body.contains("phone")) {
        return fail(AuthError{400, "phone_provider_disabled", "Phone logins are disabled"});
    }
    auto email = required_email(body);
    if (!email) return fail(email.error());
    auto password = optional_string(body, "password");
    if (!password) return fail(password.error());
    // Absent, null and empty passwords all end here, before any of them counts towards the rate
    // limit.
    if (!*password || (*password)->empty()) return fail(validation_error("A password is required"));
    // Comes before the lookup and the slow hash, so a refused request costs neither.
    if (auto allowed = context.check_rate("sign_in", context.settings.rate_limits.sign_in, request, &*email); !allowed) {
        return fail(allowed.error());
    }

    // The first of two transactions: this one only reads the account, and the session starts in
    // another once the password has been checked.
    auto user = in_transaction<MaybeUser>(context.database, [&](Transaction& tx) { return find_user_by_email(tx, *email); });
    if (!user) return fail(user.error());
    // The password is checked outside any transaction: hashing takes a while and needs no lock.
    const std::string* stored_hash = *user && (*user)->password_hash ? &*(*user)->password_hash : nullptr;
    // stored_hash is null for an unknown user or one without a password; verify_password still
    // does a full hash then and returns false.
    if (!verify_password(**password, stored_hash)) return fail(invalid_credentials());
    // The user is present here: verify_password returns true only for a non-empty stored hash,
    // which needs a found account.
    const auto& account = **user;
    // Being unconfirmed or banned is reported only after the password matched, so someone without
    // it cannot learn the account's state.
    if (!account.email_confirmed && context.settings.email_confirmation_required) {
        return fail(AuthError{400, "email_not_confirmed", "Email not confirmed"});
    }
    if (account.banned) return fail(AuthError{400, "user_banned", "User is banned"});
    // session_answer loads the user again in this transaction, so a ban set since the first lookup
    // still stops the sign-in.
    return session_response(in_transaction<nlohmann::json>(context.database, [&](Transaction& tx) {
        return start_session(tx, context.settings, account.id, "password", context.now());
    }));
}

// The token alone identifies the session and user; the request names neither.
Result<HttpResponse, AuthError> refresh_grant(AuthContext& context, const nlohmann::json& body) {
    auto token = required_string(body, "refresh_token");
    if (!token) return fail(token.error());
    return session_response(in_transaction<nlohmann::json>(context.database, [&](Transaction& tx) {
        return refresh_session(tx, context.settings, *token, context.now());
    }));
}

// Maps how the code was obtained to the method recorded in amr. Any other value, signup for
// instance, counts as otp.
std::string_view amr_method_for(const std::string& authentication_method) {
    if (authentication_method == "recovery") return "recovery";
    if (authentication_method == "email_change") return "email_change";
    return "otp";
}

Result<HttpResponse, AuthError> pkce_grant(AuthContext& context, const nlohmann::json& body) {
    auto code = required_string(body, "auth_code");
    if (!code) return fail(code.error());
    auto verifier = required_string(body, "code_verifier");
    if (!verifier) return fail(verifier.error());
    return session_response(in_transaction<nlohmann::json>(context.database, [&](Transaction& tx) -> Result<nlohmann::json, AuthError> {
        // Redeeming the code and starting the session share one transaction. The user comes from
        // the redeemed flow, not from the request body.
        auto flow = redeem_auth_code(tx, *code, *verifier, context.settings.auth_code_lifetime_seconds);
        if (!flow) return fail(flow.error());
        return start_session(tx, context.settings, flow->user_id, amr_method_for(flow->authentication_method),
                             context.now());
    }));
}

}  // namespace

Result<HttpResponse, AuthError> handle_token(AuthContext& context, const HttpRequest& request) {
    // A missing grant_type becomes an empty string, matches no branch and gets the
    // unsupported_grant_type answer. The body is parsed before the branches, so a malformed one is
    // reported first even when the grant is unknown.
    const auto grant = query_parameter(request.query, "grant_type").value_or("");
    auto body = parse_body_object(request);
    if (!body) return fail(body.error());
    if (grant == "password") return password_grant(context, request, *body);
    if (grant == "refresh_token") return refresh_grant(context, *body);
    if (grant == "pkce") return pkce_grant(context, *body);
    return fail(AuthError{400, "unsupported_grant_type",
                          "unsupported_grant_type: grant_type must be password, refresh_token or pkce"});
}

}  // namespace velmora::server::auth
