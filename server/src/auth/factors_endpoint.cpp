// /factors: authenticator-app (TOTP) factors. Enrolling hands out the secret once, as a
// provisioning URI and its QR code; verifying a code against a challenge marks the factor
// verified and raises the caller's session to aal2. An account that already has a verified
// factor changes its factors only from an aal2 session, or a stolen password alone could add a
// factor of its own and pass the second step with it.

#include <cctype>

#include "auth/auth_context.hpp"
#include "auth/auth_db.hpp"
#include "auth/factor_secret.hpp"
#include "auth/factors.hpp"
#include "auth/qr_svg.hpp"
#include "auth/requests.hpp"
#include "auth/sessions.hpp"
#include "auth/totp.hpp"
#include "auth/url_text.hpp"
#include "auth/user_store.hpp"

namespace velmora::server::auth {
namespace {

// The message in bounded_name spells this number out, so change both together.
constexpr std::size_t kMaxNameLength = 200;

AuthError session_not_found() {
    return {403, "session_not_found", "Session from session_id claim in JWT does not exist"};
}
// Given both for an id that does not exist and for another user's factor, so the answer does not
// reveal which it was.
AuthError factor_not_found() { return {404, "mfa_factor_not_found", "Factor not found"}; }
// `what` completes the sentence shown to the client, as in "AAL2 required to enroll a new factor".
AuthError insufficient_aal(const char* what) { return {403, "insufficient_aal", std::string("AAL2 required to ") + what}; }
AuthError invalid_code() { return {422, "mfa_verification_failed", "Invalid TOTP code entered"}; }

// The caller's live session level; an ended session is refused like everywhere else.
Result<std::string, AuthError> live_level(Transaction& tx, const CallerClaims& caller) {
    // The level is read from the session row and not from the token's claims, so a session that
    // has ended is noticed even while its access token has time left.
    auto level = session_level(tx, caller.session_id, caller.user_id);
    if (!level) return fail(level.error());
    if (!*level) return fail(session_not_found());
    // The first dereference opens the Result and the second the optional; both were checked above.
    return **level;
}

// An absent field is a success holding nullopt, so callers can tell it from an empty string and
// choose their own default.
Result<std::optional<std::string>, AuthError> bounded_name(const nlohmann::json& body, const char* field) {
    auto value = optional_string(body, field);
    if (!value) return fail(value.error());
    if (*value && (*value)->size() > kMaxNameLength) {
        return fail(validation_error(std::string(field) + " must be at most 200 characters"));
    }
    return *value;
}

// Issuer and account are encoded separately, which keeps the colon between them a plain separator.
// The algorithm, digits and period tell the app how to compute codes and must agree with what
// match_totp computes, or no code would be accepted.
std::string provisioning_uri(const std::string& issuer, const std::string& account, const std::string& secret_text) {
    return "otpauth://totp/" + percent_encode(issuer) + ":" + percent_encode(account) + "?secret=" + secret_text +
           "&issuer=" + percent_encode(issuer) + "&algorithm=SHA1&digits=6&period=30";
}

// What the enrolling transaction hands out: the new row's id for the reply, and the e-mail that
// labels the account in the authenticator app.
struct Enrolment {
    std::string id;
    std::string email;
};

}  // namespace

// Checks the shape only: 36 characters, dashes at positions 8, 13, 18 and 23, and hex digits of
// either case elsewhere. The same id written without dashes has 32 characters and is refused.
bool is_uuid_text(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast is needed because isxdigit has undefined behaviour for negative values, which a
        // plain char can hold for non-ASCII bytes.
        if (dash_position ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

Result<HttpResponse, AuthError> handle_enroll_factor(AuthContext& context, const HttpRequest& request) {
    auto caller = require_caller(context, request);
    if (!caller) return fail(caller.error());
    auto body = parse_body_object(request);
    if (!body) return fail(body.error());
    auto type = required_string(*body, "factor_type");
    if (!type) return fail(type.error());
    if (*type != "totp") return fail(validation_error("factor_type must be totp: only authenticator apps can be enrolled"));
    auto friendly_name = bounded_name(*body, "friendly_name");
    if (!friendly_name) return fail(friendly_name.error());
    auto issuer = bounded_name(*body, "issuer");
    if (!issuer) return fail(issuer.error());

    // Made and sealed before the transaction opens, so the database work does not wait for it. The
    // sealing key comes from jwt_secret, which handle_verify_factor must use again to open it.
    const auto secret = random_totp_secret();
    const auto sealed = seal_factor_secret(secret, context.settings.jwt_secret);
    auto enrolled = in_transaction<Enrolment>(context.database, [&](Transaction& tx) -> Result<Enrolment, AuthError> {
        auto level = live_level(tx, *caller);
        if (!level) return fail(level.error());
        auto counts = count_factors(tx, caller->user_id);
        if (!counts) return fail(counts.error());
        // A first factor may be enrolled from an aal1 session, as there is no second step to pass
        // yet. Unverified factors do not count here, so an abandoned enrolment does not lock the
        // user out of starting another.
        if (counts->verified > 0 && *level != "aal2") return fail(insufficient_aal("enroll a new factor"));
        // Here unverified factors do count: with nine rows of either kind a tenth is allowed, and
        // with ten the request is refused.
        if (counts->all >= kMaxFactorsPerUser) {
            return fail(AuthError{422, "too_many_enrolled_mfa_factors",
                                  "Maximum number of factors reached, unenroll to continue"});
        }
        auto user = find_user_by_id(tx, caller->user_id);
        if (!user) return fail(user.error());
        if (!*user) return fail(AuthError{403, "user_not_found", "User from sub claim in JWT does not exist"});
        auto id = insert_totp_factor(tx, caller->user_id, *friendly_name, sealed);
        if (!id) return fail(id.error());
        return Enrolment{*id, (*user)->email};
    });
    if (!enrolled) return fail(enrolled.error());

    // The database holds only the sealed form, so this reply is where the user gets the secret as
    // text, on its own and inside the URI.
    const auto secret_text = base32_encode(secret);
    const auto uri = provisioning_uri(issuer->value_or("Velmora"), enrolled->email, secret_text);
    auto qr = qr_code_svg(uri);
    if (!qr) return fail(AuthError{500, "unexpected_failure", "The QR code could not be made"});
    return json_response(200, {{"id", enrolled->id},
                               {"type", "totp"},
                               {"friendly_name", friendly_name->value_or("")},
                               {"totp", {{"qr_code", *qr}, {"secret", secret_text}, {"uri", uri}}}});
}

Result<HttpResponse, AuthError> handle_challenge_factor(AuthContext& context, const HttpRequest& request,
                                                        const std::string& factor_id) {
    auto caller = require_caller(context, request);
    if (!caller) return fail(caller.error());
    auto challenge = in_transaction<NewChallenge>(context.database, [&](Transaction& tx) -> Result<NewChallenge, AuthError> {
        // The level itself is ignored and only a live session is required: an aal1 session has to
        // create a challenge in order to reach aal2.
        if (auto level = live_level(tx, *caller); !level) return fail(level.error());
        // insert_challenge does not look at the user, so this lookup is what ties the factor to
        // the caller.
        auto factor = find_factor(tx, caller->user_id, factor_id);
        if (!factor) return fail(factor.error());
        if (!*factor) return fail(factor_not_found());
        return insert_challenge(tx, factor_id, context.now());
    });
    if (!challenge) return fail(challenge.error());
    return json_response(200, {{"id", challenge->id}, {"type", "totp"}, {"expires_at", challenge->expires_at}});
}

// Checks run from cheap to costly: the body, the rate limit, the id's shape, then the transaction.
// A request lacking a field is refused before it is counted, while one with a malformed challenge
// id has already been counted.
Result<HttpResponse, AuthError> handle_verify_factor(AuthContext& context, const HttpRequest& request,
                                                     const std::string& factor_id) {
    auto caller = require_caller(context, request);
    if (!caller) return fail(caller.error());
    auto body = parse_body_object(request);
    if (!body) return fail(body.error());
    auto challenge_id = required_string(*body, "challenge_id");
    if (!challenge_id) return fail(challenge_id.error());
    auto code = required_string(*body, "code");
    if (!code) return fail(code.error());
    // Counted per account as well as per address: guessing six digits must stay slow however
    // many addresses the guesses come from.
    if (auto allowed = context.check_rate("mfa_verify", context.settings.rate_limits.mfa_verify, request, &caller->user_id);
        !allowed) {
        return fail(allowed.error());
    }
    // Text that is not a UUID would make the query's ::uuid cast fail and surface as a database
    // error; this way it gets the same answer as an unknown challenge.
    if (!is_uuid_text(*challenge_id)) return fail(AuthError{404, "mfa_challenge_not_found", "Challenge not found"});

    // Read once, so the challenge's expiry, the code's time step and the session's elevation are
    // all judged at the same moment.
    const auto now = context.now();
    auto session = in_transaction<nlohmann::json>(context.database, [&](Transaction& tx) -> Result<nlohmann::json, AuthError> {
        auto level = live_level(tx, *caller);
        if (!level) return fail(level.error());
        // The lock is taken before the code is checked, so a second request for this factor waits
        // here until the first transaction ends.
        auto factor = find_factor(tx, caller->user_id, factor_id, /*lock=*/true);
        if (!factor) return fail(factor.error());
        if (!*factor) return fail(factor_not_found());
        auto state = challenge_state(tx, factor_id, *challenge_id, now);
        if (!state) return fail(state.error());
        if (*state == ChallengeState::missing) return fail(AuthError{404, "mfa_challenge_not_found", "Challenge not found"});
        if (*state == ChallengeState::expired) {
            return fail(AuthError{422, "mfa_challenge_expired",
                                  "The challenge has expired; create a new challenge and verify against it"});
        }
        // Covers an unverified factor answered from a session below aal2. If the account has no
        // verified factor, this is the first enrolment being completed and may go on; if it has
        // one, that factor must be used first. A factor already verified skips the test, since
        // answering it is how an aal1 session rises.
        if (!(*factor)->verified && *level != "aal2") {
            auto counts = count_factors(tx, caller->user_id);
            if (!counts) return fail(counts.error());
            if (counts->verified > 0) return fail(insufficient_aal("verify a new factor"));
        }
        auto secret = open_factor_secret((*factor)->sealed_secret, context.settings.jwt_secret);
        if (!secret) return fail(AuthError{500, "unexpected_failure", "The factor's secret cannot be read"});
        // With the 30-second period, `now` at 1700000000 falls in time step 56666666. The matched
        // step is stored below and comes back as last_used_time_step at the next verification.
        const auto step = match_totp(*secret, *code, now, (*factor)->last_used_time_step);
        // A wrong code returns before the challenge is deleted, so the user can try again with the
        // same challenge until it expires, within the rate limit.
        if (!step) return fail(invalid_code());
        if (auto used = mark_factor_used(tx, factor_id, *step); !used) return fail(used.error());
        if (auto done = delete_challenge(tx, *challenge_id); !done) return fail(done.error());
        // Elevation comes last, once the code's step is recorded and the challenge is gone, and
        // its JSON becomes the response body.
        return elevate_session(tx, context.settings, caller->session_id, "totp", now);
    });
    if (!session) return fail(session.error());
    return json_response(200, *session);
}

Result<HttpResponse, AuthError> handle_unenroll_factor(AuthContext& context, const HttpRequest& request,
                                                       const std::string& factor_id) {
    auto caller = require_caller(context, request);
    if (!caller) return fail(caller.error());
    auto removed = in_transaction<bool>(context.database, [&](Transaction& tx) -> Result<bool, AuthError> {
        auto level = live_level(tx, *caller);
        if (!level) return fail(level.error());
        // Locked so that a verification running at the same time cannot turn an unverified factor
        // into a verified one between the level check and the delete.
        auto factor = find_factor(tx, caller->user_id, factor_id, /*lock=*/true);
        if (!factor) return fail(factor.error());
        if (!*factor) return fail(factor_not_found());
        // An unverified factor protects nothing yet and can be removed at either level, which lets
        // a user who has reached the limit clear abandoned enrolments. Removing a verified one
        // from aal1 would let a password alone switch off the second step.
        if ((*factor)->verified && *level != "aal2") return fail(insufficient_aal("unenroll verified factor"));
        if (auto deleted = delete_factor(tx, factor_id); !deleted) return fail(deleted.error());
        return true;
    });
    if (!removed) return fail(removed.error());
    return json_response(200, {{"id", factor_id}});
}

}  // namespace velmora::server::auth
