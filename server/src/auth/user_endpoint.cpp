// GET /user and PUT /user: the signed-in caller's own account. A password change ends the
// caller's other sessions (their access tokens run out, their refresh fails); an address
// change takes effect only when the link sent to the new address is followed.

#include "auth/auth_context.hpp"
#include "auth/auth_db.hpp"
#include "auth/link_mail.hpp"
#include "auth/requests.hpp"
#include "auth/secrets.hpp"
#include "auth/sessions.hpp"
#include "auth/url_text.hpp"
#include "auth/user_store.hpp"

namespace velmora::server::auth {
namespace {

AuthError session_not_found() {
    return {403, "session_not_found", "Session from session_id claim in JWT does not exist"};
}

// The caller's account, provided the session behind the token is still alive.
Result<StoredUser, AuthError> live_account(Transaction& tx, const CallerClaims& caller) {
    auto alive = session_exists(tx, caller.session_id);
    if (!alive) return fail(alive.error());
    if (!*alive) return fail(session_not_found());
    auto user = find_user_by_id(tx, caller.user_id);
    if (!user) return fail(user.error());
    if (!*user) return fail(AuthError{403, "user_not_found", "User from sub claim in JWT does not exist"});
    return std::move(**user);
}

// The parsed body of a PUT. An empty field means "leave this alone", so a request may carry any
// mix of changes.
struct UserUpdate {
    std::optional<std::string> email;
    std::optional<std::string> password;
    std::optional<nlohmann::json> data;
    std::optional<PkceChallenge> pkce;
};

// Validates the whole body before the database is touched, so a bad field refuses the request with
// none of its changes made. An explicit null for email or data is treated like a missing field.
Result<UserUpdate, AuthError> read_update(const HttpRequest& request) {
    auto body = parse_body_object(request);
    if (!body) return fail(body.error());
    UserUpdate update;
    if (body->contains("email") && !(*body)["email"].is_null()) {
        auto email = required_email(*body);
        if (!email) return fail(email.error());
        update.email = *email;
    }
    auto password = optional_string(*body, "password");
    if (!password) return fail(password.error());
    if (*password) {
        if (auto strength = check_password_strength(**password); !strength) {
            return fail(strength.error());
        }
        update.password = **password;
    }
    // A null for data as a whole changes nothing, whereas a null inside the object reaches
    // merge_user_metadata and removes that key.
    if (body->contains("data") && !(*body)["data"].is_null()) {
        auto data = optional_object(*body, "data");
        if (!data) return fail(data.error());
        update.data = *data;
    }
    auto pkce = optional_pkce(*body);
    if (!pkce) return fail(pkce.error());
    update.pkce = *pkce;
    return update;
}

}  // namespace

Result<HttpResponse, AuthError> handle_get_user(AuthContext& context, const HttpRequest& request) {
    auto caller = require_caller(context, request);
    if (!caller) return fail(caller.error());
    auto user = in_transaction<StoredUser>(context.database, [&](Transaction& tx) { return live_account(tx, *caller); });
    if (!user) return fail(user.error());
    return json_response(200, user->json);
}

// Works in three stages: parse and check the request, make all changes in one transaction, then
// send mail. The changes share that transaction, so a refused address also drops a password or
// metadata change from the same request.
Result<HttpResponse, AuthError> handle_update_user(AuthContext& context, const HttpRequest& request) {
    auto caller = require_caller(context, request);
    if (!caller) return fail(caller.error());
    auto update = read_update(request);
    if (!update) return fail(update.error());
    // Only an address change can send mail, so other updates skip this limit. It is checked before
    // the account is read, so asking for the address the account already has goes through it too.
    if (update->email) {
        if (auto allowed = context.check_rate("resend", context.settings.rate_limits.resend, request, &*update->email);
            !allowed) {
            return fail(allowed.error());
        }
    }
    // Hashed before the transaction opens, so the account row is not kept locked while the hash is
    // computed.
    const auto password_hash = update->password ? std::optional(hash_password(*update->password)) : std::nullopt;
    const auto redirect_to = context.redirect_target(request);

    // Filled inside the transaction but sent only after it has succeeded, so a change that fails
    // leaves no mail behind it.
    std::vector<mail::MailMessage> outgoing;
    auto user = in_transaction<nlohmann::json>(context.database, [&](Transaction& tx) -> Result<nlohmann::json, AuthError> {
        auto account = live_account(tx, *caller);
        if (!account) return fail(account.error());
        if (password_hash) {
            if (auto changed = set_password(tx, account->id, *password_hash); !changed) return fail(changed.error());
            // Ending the sessions in the same transaction means the new password is not stored
            // while the old sessions live on. The scope `others` spares caller->session_id, so the
            // caller stays signed in.
            if (auto ended = end_sessions(tx, account->id, caller->session_id, LogoutScope::others); !ended) {
                return fail(ended.error());
            }
        }
        if (update->data) {
            if (auto merged = merge_user_metadata(tx, account->id, *update->data); !merged) return fail(merged.error());
        }
        // Repeating the current address is not an error; it sets nothing pending and queues no
        // mail.
        if (update->email && *update->email != account->email) {
            // An early answer for the caller, not a reservation: someone else may take the address
            // before the link is followed, which is why apply_pending_email checks again.
            auto taken = find_user_by_email(tx, *update->email);
            if (!taken) return fail(taken.error());
            if (*taken) {
                return fail(AuthError{422, "email_exists", "A user with this email address has already been registered"});
            }
            if (auto pending = set_pending_email(tx, account->id, *update->email); !pending) return fail(pending.error());
            // The PKCE challenge and redirect target are handed over with the mail, because the
            // link is followed in a later request that knows nothing of this one.
            if (auto queued = queue_link_mail(context, tx, {account->id, *update->email, "email_change", update->pkce, redirect_to},
                                              outgoing);
                !queued) {
                return fail(queued.error());
            }
        }
        // The JSON in `account` was read before the updates, so the row is read again to answer
        // with the new state. live_account locked that row in this transaction, so it is still
        // there to dereference.
        auto updated = find_user_by_id(tx, account->id);
        if (!updated) return fail(updated.error());
        return (*updated)->json;
    });
    if (!user) return fail(user.error());
    context.send_all(outgoing);
    return json_response(200, *user);
}

// Unlike the /user handlers, this does not go through live_account, so the account row is not
// loaded here. The scope is settled before the transaction opens, and an unknown one is refused
// rather than widened to global.
Result<HttpResponse, AuthError> handle_logout(AuthContext& context, const HttpRequest& request) {
    auto caller = require_caller(context, request);
    if (!caller) return fail(caller.error());
    // Only a missing parameter falls back to global; "scope=" yields an empty string and ends in
    // the validation error below.
    const auto scope_text = query_parameter(request.query, "scope").value_or("global");
    LogoutScope scope = LogoutScope::global;
    if (scope_text == "local") {
        scope = LogoutScope::local;
    } else if (scope_text == "others") {
        scope = LogoutScope::others;
    } else if (scope_text != "global") {
        return fail(validation_error("scope must be global, local or others"));
    }
    auto ended = in_transaction<bool>(context.database, [&](Transaction& tx) -> Result<bool, AuthError> {
        if (auto done = end_sessions(tx, caller->user_id, caller->session_id, scope); !done) return fail(done.error());
        return true;
    });
    if (!ended) return fail(ended.error());
    return json_response(204, nullptr);
}

}  // namespace velmora::server::auth
