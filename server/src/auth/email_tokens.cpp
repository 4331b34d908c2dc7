/*
 * Issues and uses up the secrets carried by e-mails, and keeps the PKCE flow that may follow a
 * link. issue_email_token stores a link token and a typed code as hashes in one row, and
 * use_link_token or use_code deletes that row and hands back what it held. For a browser flow,
 * create_flow_state comes first, issue_auth_code then attaches a code to that row, and
 * redeem_auth_code trades the code for the user. The functions share no state in memory: they work
 * through the caller's transaction on auth.one_time_tokens and auth.flow_state.
 */
#include "auth/email_tokens.hpp"

#include <array>

#include "auth/auth_db.hpp"
#include "auth/secrets.hpp"

namespace velmora::server::auth {
namespace {

// The address is part of the hashed text because six digits repeat easily: the same code sent to
// two addresses gives two different hashes. Issuing and checking must build this text identically,
// or no typed code would match.
std::string code_hash(const std::string& email, const std::string& code) { return sha256_hex(email + ":" + code); }

// "email" is what the client sends for a typed code whose link could be a sign-up or a
// magic link; other types must match exactly.
constexpr std::string_view kTypeMatches = "(token_type = $1 or ($1 = 'email' and token_type in ('signup', 'magiclink')))";

// Reads columns by position, so both deletes below must return user_id, token_type, relates_to,
// flow_state_id and redirect_to in this order. No row is a successful empty result, kept apart
// from a database error. The last two columns stay optional because a token may have been issued
// without a flow.
Result<std::optional<UsedEmailToken>, AuthError> first_used(const Result<QueryResult, AuthError>& result) {
    if (!result) return fail(result.error());
    if (result->rows.empty()) return std::optional<UsedEmailToken>();
    const auto& row = result->rows.front();
    return std::optional<UsedEmailToken>(
        UsedEmailToken{text_or_empty(row[0]), text_or_empty(row[1]), text_or_empty(row[2]), row[3], row[4]});
}

}  // namespace

// The exact, case-sensitive names that a stored token can have. "email" is not among them and
// gives false, since it is only a way of asking for a signup or magiclink token.
bool is_email_token_type(const std::string& type) {
    static const std::array<std::string_view, 5> types{"signup", "recovery", "invite", "magiclink", "email_change"};
    for (const auto known : types) {
        if (type == known) return true;
    }
    return false;
}

Result<EmailToken, AuthError> issue_email_token(Transaction& tx, const std::string& user_id, const std::string& type,
                                                const std::string& address, const std::optional<std::string>& flow_state_id,
                                                const std::string& redirect_to, int lifetime_seconds) {
    // Clears by user and type, so a new recovery token leaves a pending signup token alone.
    // Running in the same transaction as the insert keeps the old token's removal and the new
    // one's arrival together.
    auto cleared = run(tx, "delete from auth.one_time_tokens where user_id = $1::uuid and token_type = $2",
                       {user_id, type});
    if (!cleared) return fail(cleared.error());
    // The plain values exist only in this returned struct; the insert stores hashes, so they
    // cannot be read back later to send the same e-mail again.
    EmailToken token{random_token(24), random_digits_code()};
    auto inserted = run(tx,
                        "insert into auth.one_time_tokens (user_id, token_type, token_hash, otp_hash, relates_to, "
                        "flow_state_id, redirect_to, expires_at) values ($1::uuid, $2, $3, $4, $5, $6::uuid, $7, "
                        "now() + make_interval(secs => $8::int))",
                        {user_id, type, sha256_hex(token.link_token), code_hash(address, token.code), address,
                         flow_state_id, redirect_to, std::to_string(lifetime_seconds)});
    if (!inserted) return fail(inserted.error());
    return token;
}

// Finding and deleting are one statement, so two requests with the same link cannot both get the
// row. An expired token is not matched and looks the same to the caller as an unknown one. The
// type must stay the first parameter because kTypeMatches refers to it as $1.
Result<std::optional<UsedEmailToken>, AuthError> use_link_token(Transaction& tx, const std::string& type,
                                                                const std::string& link_token) {
    return first_used(run(tx,
                          "delete from auth.one_time_tokens where token_hash = $2 and expires_at > now() and " +
                              std::string(kTypeMatches) +
                              " returning user_id, token_type, relates_to, flow_state_id, redirect_to",
                          {type, sha256_hex(link_token)}));
}

// Works like use_link_token, but needs the address as well, both inside the hash and against
// relates_to. The returned type is the stored one: a request for "email" can come back as "signup"
// or "magiclink", which tells the caller what was really confirmed.
Result<std::optional<UsedEmailToken>, AuthError> use_code(Transaction& tx, const std::string& type,
                                                          const std::string& email, const std::string& code) {
    return first_used(run(tx,
                          "delete from auth.one_time_tokens where otp_hash = $2 and lower(relates_to) = lower($3) "
                          "and expires_at > now() and " +
                              std::string(kTypeMatches) +
                              " returning user_id, token_type, relates_to, flow_state_id, redirect_to",
                          {type, code_hash(email, code), email}));
}

// Starts a flow that has a challenge but no authorisation code yet. The user may be null here, but
// redeem_auth_code refuses a flow whose user is still null.
Result<std::string, AuthError> create_flow_state(Transaction& tx, const std::optional<std::string>& user_id,
                                                 const PkceChallenge& challenge, const std::string& authentication_method) {
    auto created = run(tx,
                       "insert into auth.flow_state (user_id, code_challenge, code_challenge_method, "
                       "authentication_method) values ($1::uuid, $2, $3, $4) returning id",
                       {user_id, challenge.challenge, std::string(to_string(challenge.method)), authentication_method});
    if (!created) return fail(created.error());
    return text_or_empty(created->rows.at(0).at(0));
}

// Overwrites the hash of an earlier code for the same flow, which stops that code from matching,
// and restarts the lifetime that redeem_auth_code measures.
Result<std::string, AuthError> issue_auth_code(Transaction& tx, const std::string& flow_state_id) {
    auto code = random_token(24);
    auto updated = run(tx,
                       "update auth.flow_state set auth_code_hash = $2, auth_code_issued_at = now(), updated_at = now() "
                       "where id = $1::uuid",
                       {flow_state_id, sha256_hex(code)});
    if (!updated) return fail(updated.error());
    return code;
}

Result<RedeemedFlow, AuthError> redeem_auth_code(Transaction& tx, const std::string& auth_code,
                                                 const std::string& code_verifier, int lifetime_seconds) {
    // The delete returns the old row together with its age check, so the checks below need no
    // second query. With a lifetime of 300 seconds, a code issued 299 seconds ago gives true and
    // one issued exactly 300 seconds ago gives false. Age is not in the where clause, which lets
    // an expired code be reported differently from an unknown one.
    auto flow = run(tx,
                    "delete from auth.flow_state where auth_code_hash = $1 returning user_id, code_challenge, "
                    "code_challenge_method, authentication_method, "
                    "auth_code_issued_at > now() - make_interval(secs => $2::int)",
                    {sha256_hex(auth_code), std::to_string(lifetime_seconds)});
    if (!flow) return fail(flow.error());
    if (flow->rows.empty()) {
        return fail(AuthError{404, "flow_state_not_found", "invalid flow state, no valid flow state found"});
    }
    const auto& row = flow->rows.front();
    if (!is_true(row[4])) {
        return fail(AuthError{400, "flow_state_expired", "invalid flow state, flow state has expired"});
    }
    auto method = parse_pkce_method(text_or_empty(row[2]));
    // An unreadable stored method gets the same answer as a wrong verifier. The method test must
    // come first, because the right-hand side dereferences it.
    if (!method || !pkce_verifier_matches(code_verifier, PkceChallenge{text_or_empty(row[1]), *method})) {
        return fail(AuthError{400, "bad_code_verifier", "code challenge does not match previously saved code verifier"});
    }
    if (!row[0]) return fail(AuthError{404, "user_not_found", "User not found"});
    return RedeemedFlow{*row[0], text_or_empty(row[3])};
}

}  // namespace velmora::server::auth
