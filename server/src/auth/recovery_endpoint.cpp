// POST /recover and POST /resend. Both answer {} whether or not the address has an account,
// so neither reveals who is registered.

#include "auth/auth_context.hpp"
#include "auth/auth_db.hpp"
#include "auth/link_mail.hpp"
#include "auth/requests.hpp"
#include "auth/user_store.hpp"

namespace velmora::server::auth {
namespace {

// The fields that both endpoints read from the body; `pkce` stays empty when the client sent no
// challenge.
struct MailRequest {
    std::string email;
    std::optional<PkceChallenge> pkce;
};

Result<MailRequest, AuthError> read_mail_request(const nlohmann::json& body) {
    auto email = required_email(body);
    if (!email) return fail(email.error());
    auto pkce = optional_pkce(body);
    if (!pkce) return fail(pkce.error());
    return MailRequest{*email, *pkce};
}

// Runs `issue` for the account of the address, if there is one, and sends what it queued.
Result<HttpResponse, AuthError> mail_if_account(
    AuthContext& context, const std::string& email,
    const std::function<Result<void, AuthError>(Transaction&, const StoredUser&, std::vector<mail::MailMessage>&)>& issue) {
    // The queue lives outside the transaction's lambda so that it can be sent after the
    // transaction has finished. If that fails, the function returns before send_all and no mail
    // goes out.
    std::vector<mail::MailMessage> outgoing;
    auto done = in_transaction<bool>(context.database, [&](Transaction& tx) -> Result<bool, AuthError> {
        auto user = find_user_by_email(tx, email);
        if (!user) return fail(user.error());
        // An unknown address is not an error: the queue stays empty and the response is the same
        // 200 with {}.
        if (*user) {
            if (auto issued = issue(tx, **user, outgoing); !issued) return fail(issued.error());
        }
        return true;
    });
    if (!done) return fail(done.error());
    context.send_all(outgoing);
    return json_response(200, nlohmann::json::object());
}

}  // namespace

Result<HttpResponse, AuthError> handle_recover(AuthContext& context, const HttpRequest& request) {
    auto body = parse_body_object(request);
    if (!body) return fail(body.error());
    auto recover = read_mail_request(*body);
    if (!recover) return fail(recover.error());
    // The limit is checked after parsing, because it needs the address, and before the account
    // lookup, so a refusal does not depend on whether the account exists.
    if (auto allowed = context.check_rate("recovery", context.settings.rate_limits.recovery, request, &recover->email);
        !allowed) {
        return fail(allowed.error());
    }
    const auto redirect_to = context.redirect_target(request);
    return mail_if_account(context, recover->email, [&](Transaction& tx, const StoredUser& user, auto& outgoing) {
        // The message goes to the address stored with the account, not to the text of the request.
        return queue_link_mail(context, tx, {user.id, user.email, "recovery", recover->pkce, redirect_to}, outgoing);
    });
}

Result<HttpResponse, AuthError> handle_resend(AuthContext& context, const HttpRequest& request) {
    auto body = parse_body_object(request);
    if (!body) return fail(body.error());
    auto type = required_string(*body, "type");
    if (!type) return fail(type.error());
    // The type is checked before the address, so a body with both wrong is answered with the type
    // error.
    if (*type != "signup" && *type != "email_change") {
        return fail(validation_error("Missing one of these types: signup, email_change"));
    }
    auto resend = read_mail_request(*body);
    if (!resend) return fail(resend.error());
    if (auto allowed = context.check_rate("resend", context.settings.rate_limits.resend, request, &resend->email);
        !allowed) {
        return fail(allowed.error());
    }
    const auto redirect_to = context.redirect_target(request);
    if (*type == "signup") {
        return mail_if_account(context, resend->email, [&](Transaction& tx, const StoredUser& user, auto& outgoing) {
            // An account that is already confirmed gets no new link, yet this counts as success,
            // so the client cannot tell it from an unknown address.
            if (user.email_confirmed) return Result<void, AuthError>();
            return queue_link_mail(context, tx, {user.id, user.email, "signup", resend->pkce, redirect_to}, outgoing);
        });
    }
    // An address change waits on the new address, which is the one the client names.
    std::vector<mail::MailMessage> outgoing;
    auto done = in_transaction<bool>(context.database, [&](Transaction& tx) -> Result<bool, AuthError> {
        // Both sides are lowered, so letter case does not matter. "for update" locks the matching
        // rows until the transaction ends, which makes a concurrent resend or change of the same
        // account wait.
        auto owner = run(tx, "select id from auth.users where lower(email_change) = lower($1) for update", {resend->email});
        if (!owner) return fail(owner.error());
        // More than one account may be waiting on the same new address; each gets its own token
        // and message. No match leaves the queue empty, and one failure stops the loop before
        // anything is sent.
        for (const auto& row : owner->rows) {
            auto queued = queue_link_mail(context, tx, {text_or_empty(row[0]), resend->email, "email_change", resend->pkce,
                                                        redirect_to},
                                          outgoing);
            if (!queued) return fail(queued.error());
        }
        return true;
    });
    if (!done) return fail(done.error());
    context.send_all(outgoing);
    return json_response(200, nlohmann::json::object());
}

}  // namespace velmora::server::auth
