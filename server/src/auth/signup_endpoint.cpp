// POST /signup: creates an account. With confirmation on, the answer is the bare user and a
// confirmation mail goes out; an address that already has an account gets the same answer
// (a stand-in user) and its owner a notice instead, so sign-up reveals no accounts.

#include "auth/auth_context.hpp"
#include "auth/auth_db.hpp"
#include "auth/link_mail.hpp"
#include "auth/requests.hpp"
#include "auth/secrets.hpp"
#include "auth/sessions.hpp"
#include "auth/user_store.hpp"
#include "mail/messages.hpp"

namespace velmora::server::auth {
namespace {

struct SignUpRequest {
    std::string email;
    std::string password;
    nlohmann::json metadata;
    std::optional<PkceChallenge> pkce;
};

Result<SignUpRequest, AuthError> read_signup(const HttpRequest& request) {
    auto body = parse_body_object(request);
    if (!body) return fail(body.error());
    if (body->contains("phone") && !(*body)["phone"].is_null() && !body->contains("email")) {
        return fail(AuthError{422, "phone_provider_disabled", "Phone signups are disabled"});
    }
    auto email = required_email(*body);
    if (!email) return fail(email.error());
    auto password = optional_string(*body, "password");
    if (!password) return fail(password.error());
    if (!*password || (*password)->empty()) return fail(validation_error("Signup requires a valid password"));
    if (auto strength = check_password_strength(**password); !strength) {
        return fail(strength.error());
    }
    auto metadata = optional_object(*body, "data");
    if (!metadata) return fail(metadata.error());
    auto pkce = optional_pkce(*body);
    if (!pkce) return fail(pkce.error());
    return SignUpRequest{*email, **password, *metadata, *pkce};
}

}  // namespace

Result<HttpResponse, AuthError> handle_signup(AuthContext& context, const HttpRequest& request) {
    auto signup = read_signup(request);
    if (!signup) return fail(signup.error());
    if (auto allowed = context.check_rate("sign_up", context.settings.rate_limits.sign_up, request, &signup->email);
        !allowed) {
        return fail(allowed.error());
    }
    const auto redirect_to = context.redirect_target(request);
    const bool confirm = context.settings.email_confirmation_required;
    // Hashing happens for every sign-up, taken address or not, so both take the same time.
    const auto password_hash = hash_password(signup->password);

    std::vector<mail::MailMessage> outgoing;
    auto answer = in_transaction<nlohmann::json>(context.database, [&](Transaction& tx) -> Result<nlohmann::json, AuthError> {
        auto created = insert_email_user(tx, signup->email, password_hash, signup->metadata, !confirm);
        if (!created) return fail(created.error());
        if (*created) {
            if (!confirm) return start_session(tx, context.settings, (*created)->id, "password", context.now());
            if (auto queued = queue_link_mail(context, tx, {(*created)->id, (*created)->email, "signup", signup->pkce, redirect_to}, outgoing); !queued) {
                return fail(queued.error());
            }
            auto stamped = find_user_by_id(tx, (*created)->id);  // with confirmation_sent_at
            if (!stamped) return fail(stamped.error());
            return (*stamped)->json;
        }
        if (!confirm) return fail(AuthError{422, "user_already_exists", "User already registered"});

        auto existing = find_user_by_email(tx, signup->email);
        if (!existing) return fail(existing.error());
        if (*existing && !(*existing)->email_confirmed) {
            // The owner may have lost the first mail: a fresh confirmation link goes out.
            if (auto queued = queue_link_mail(context, tx, {(*existing)->id, (*existing)->email, "signup", signup->pkce, redirect_to},
                                              outgoing); !queued) {
                return fail(queued.error());
            }
        } else if (*existing) {
            outgoing.push_back(mail::already_registered_message(
                (*existing)->email, context.redirects.fallback() + (context.redirects.fallback().ends_with('/') ? "" : "/") +
                                        "sign-in"));
        }
        return stand_in_new_user_json(tx, signup->email, signup->metadata);
    });
    if (!answer) return fail(answer.error());
    context.send_all(outgoing);
    return json_response(200, *answer);
}

}  // namespace velmora::server::auth
