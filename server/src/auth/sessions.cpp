/*
 * Keeps sessions as rows in auth.sessions and their refresh tokens, hashed, in
 * auth.refresh_tokens. Starting, refreshing and elevating follow one path: change the session row,
 * insert a new refresh token, then let session_answer read the rows back and sign an access token
 * from them. Everything runs in the caller's transaction and returns at the first statement that
 * fails. Whoever changes a session must do so before session_answer, or the claims will carry the
 * old values.
 */
#include "auth/sessions.hpp"

#include "auth/auth_db.hpp"
#include "auth/jwt.hpp"
#include "auth/secrets.hpp"
#include "auth/user_store.hpp"

namespace velmora::server::auth {
namespace {

// Also the answer when the session row itself is gone, as in session_answer and elevate_session.
AuthError refresh_token_not_found() {
    return {400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"};
}

// Only the hash is stored, so the returned text is the single chance to hand the token to the
// client. parent_id is the row id of the token this one replaces, or null for the first in a
// session.
Result<std::string, AuthError> insert_refresh_token(Transaction& tx, const std::string& session_id,
                                                    const std::string& user_id, const DbValue& parent_id) {
    // 24 bytes fill exactly 32 base64url characters.
    auto token = random_token(24);
    auto inserted = run(tx,
                        "insert into auth.refresh_tokens (token_hash, session_id, user_id, parent_id) "
                        "values ($1, $2::uuid, $3::uuid, $4::bigint)",
                        {sha256_hex(token), session_id, user_id, parent_id});
    if (!inserted) return fail(inserted.error());
    return token;
}

// Builds the session answer for an existing session row.
Result<nlohmann::json, AuthError> session_answer(Transaction& tx, const AuthSettings& settings,
                                                 const std::string& session_id, const std::string& refresh_token,
                                                 std::int64_t now) {
    // aal and amr come from the row and not from parameters, so an elevation made earlier in this
    // transaction shows in the claims, and a later refresh keeps it.
    auto session = run(tx, "select user_id, aal, amr::text from auth.sessions where id = $1::uuid", {session_id});
    if (!session) return fail(session.error());
    if (session->rows.empty()) return fail(refresh_token_not_found());
    const auto user_id = text_or_empty(session->rows[0][0]);
    auto user = find_user_by_id(tx, user_id);
    if (!user) return fail(user.error());
    if (!*user) return fail(AuthError{404, "user_not_found", "User from sub claim in JWT does not exist"});
    // Starting, refreshing and elevating all pass through here, so a banned user gets no new
    // tokens by any of them, even with a valid refresh token.
    if ((*user)->banned) return fail(AuthError{400, "user_banned", "User is banned"});

    const auto& user_json = (*user)->json;
    // The token's exp claim and the answer's expires_at share this value: with now at 1000 and a
    // lifetime of 3600, both are 4600.
    const auto expires_at = now + settings.access_token_lifetime_seconds;
    // at() throws when a key is missing, so the user JSON must hold both app_metadata and
    // user_metadata, even if they are empty objects.
    const nlohmann::json claims = {
        {"iss", settings.public_url + "/auth/v1"},
        {"sub", user_id},
        {"aud", "authenticated"},
        {"exp", expires_at},
        {"iat", now},
        {"email", (*user)->email},
        {"phone", ""},
        {"app_metadata", user_json.at("app_metadata")},
        {"user_metadata", user_json.at("user_metadata")},
        {"role", "authenticated"},
        {"aal", text_or_empty(session->rows[0][1])},
        {"amr", nlohmann::json::parse(text_or_empty(session->rows[0][2]))},
        {"session_id", session_id},
        {"is_anonymous", false},
    };
    return nlohmann::json{
        {"access_token", sign_jwt(claims, settings.jwt_secret)},
        {"token_type", "bearer"},
        {"expires_in", settings.access_token_lifetime_seconds},
        {"expires_at", expires_at},
        {"refresh_token", refresh_token},
        {"user", user_json},
    };
}

}  // namespace

Result<nlohmann::json, AuthError> start_session(Transaction& tx, const AuthSettings& settings,
                                                const std::string& user_id, std::string_view method,
                                                std::int64_t now) {
    // amr starts as an array with one entry, the sign-in method and its time. aal is not set here,
    // so the column's default applies until elevate_session raises it.
    auto session = run(tx,
                       "insert into auth.sessions (user_id, amr) values ($1::uuid, "
                       "jsonb_build_array(jsonb_build_object('method', $2::text, 'timestamp', $3::bigint))) "
                       "returning id",
                       {user_id, std::string(method), std::to_string(now)});
    if (!session) return fail(session.error());
    const auto session_id = text_or_empty(session->rows.at(0).at(0));
    // One statement stamps both tables: the inner update returns the user's id, which selects the
    // identities to stamp. It runs before session_answer, which therefore loads the user as it is
    // after the stamp.
    auto signed_in = run(tx,
                         "with u as (update auth.users set last_sign_in_at = now() where id = $1::uuid returning id) "
                         "update auth.identities set last_sign_in_at = now() where user_id in (select id from u)",
                         {user_id});
    if (!signed_in) return fail(signed_in.error());
    // No parent: this token begins the session's chain.
    auto token = insert_refresh_token(tx, session_id, user_id, std::nullopt);
    if (!token) return fail(token.error());
    return session_answer(tx, settings, session_id, *token, now);
}

Result<nlohmann::json, AuthError> refresh_session(Transaction& tx, const AuthSettings& settings,
                                                  std::string_view refresh_token, std::int64_t now) {
    // Locking the session first serialises concurrent refreshes of one session, so exactly one
    // of two racing requests with the same token wins and the other is seen as reuse.
    auto found = run(tx,
                     "select rt.id, rt.session_id, rt.user_id, rt.revoked from auth.refresh_tokens rt "
                     "join auth.sessions s on s.id = rt.session_id where rt.token_hash = $1 for update of s",
                     {sha256_hex(refresh_token)});
    if (!found) return fail(found.error());
    if (found->rows.empty()) return fail(refresh_token_not_found());
    // The first query may have waited for the lock, and at PostgreSQL's default isolation level
    // its revoked value can date from before the wait. A new statement sees what was committed
    // meanwhile. Say two requests present token 7: one revokes it and commits while the other
    // waits, and the other then reads true here instead of a stale false.
    auto again = run(tx, "select revoked from auth.refresh_tokens where id = $1::bigint", {found->rows[0][0]});
    if (!again) return fail(again.error());
    const auto token_id = found->rows[0][0];
    const auto session_id = text_or_empty(found->rows[0][1]);
    const auto user_id = text_or_empty(found->rows[0][2]);
    // The fresh value from the second query decides, not the one in found. Tokens retired by
    // elevate_session are revoked too and take this branch just like rotated ones.
    if (is_true(again->rows.at(0).at(0))) {
        auto ended = run(tx, "delete from auth.sessions where id = $1::uuid", {session_id});
        if (!ended) return fail(ended.error());
        return fail(AuthError{400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"});
    }
    // The old row is marked and kept, not deleted: a deleted token would look unknown when
    // presented again, and reuse could not be told from a wrong token.
    auto revoked = run(tx,
                       "update auth.refresh_tokens set revoked = true, updated_at = now() where id = $1::bigint",
                       {token_id});
    if (!revoked) return fail(revoked.error());
    auto touched = run(tx, "update auth.sessions set refreshed_at = now(), updated_at = now() where id = $1::uuid",
                       {session_id});
    if (!touched) return fail(touched.error());
    // The presented token becomes the parent: after token 7 is rotated, its successor has
    // parent_id 7 and the same session_id.
    auto successor = insert_refresh_token(tx, session_id, user_id, token_id);
    if (!successor) return fail(successor.error());
    return session_answer(tx, settings, session_id, *successor, now);
}

// The new entry goes to the front of amr and older entries of the same method are dropped. From
// password at 100, totp at 200 gives [totp 200, password 100]; totp again at 300 gives [totp 300,
// password 100]. The coalesce matters when no other method remains: jsonb_agg over no rows is
// null, and joining null would turn the whole array into null.
Result<nlohmann::json, AuthError> elevate_session(Transaction& tx, const AuthSettings& settings,
                                                  const std::string& session_id, std::string_view method,
                                                  std::int64_t now) {
    // A method seen again (a second factor verified later) replaces its older entry.
    auto raised = run(tx,
                      "update auth.sessions set aal = 'aal2', updated_at = now(), amr = "
                      "jsonb_build_array(jsonb_build_object('method', $2::text, 'timestamp', $3::bigint)) || "
                      "coalesce((select jsonb_agg(e) from jsonb_array_elements(amr) e where e ->> 'method' <> $2::text), "
                      "'[]'::jsonb) where id = $1::uuid returning user_id",
                      {session_id, std::string(method), std::to_string(now)});
    if (!raised) return fail(raised.error());
    // No row came back from the update, so the session no longer exists.
    if (raised->rows.empty()) return fail(refresh_token_not_found());
    const auto user_id = text_or_empty(raised->rows[0][0]);
    // Revokes whatever tokens are still live and picks the newest id as parent of the next one.
    // max always yields one row, so at(0) holds even when nothing was live; the value is then null
    // and the new token has no parent.
    auto retired = run(tx,
                       "with r as (update auth.refresh_tokens set revoked = true, updated_at = now() "
                       "where session_id = $1::uuid and not revoked returning id) select max(id) from r",
                       {session_id});
    if (!retired) return fail(retired.error());
    auto token = insert_refresh_token(tx, session_id, user_id, retired->rows.at(0).at(0));
    if (!token) return fail(token.error());
    return session_answer(tx, settings, session_id, *token, now);
}

// A session that is gone is an ordinary false, while a failed query is an error, so callers must
// check the result before reading the bool.
Result<bool, AuthError> session_exists(Transaction& tx, const std::string& session_id) {
    auto found = run(tx, "select 1 from auth.sessions where id = $1::uuid", {session_id});
    if (!found) return fail(found.error());
    return !found->rows.empty();
}

Result<void, AuthError> end_sessions(Transaction& tx, const std::string& user_id, const std::string& session_id,
                                     LogoutScope scope) {
    // The global case still mentions $2 because both parameters are bound for every scope; the
    // test is true for any non-null id and so filters nothing. The pieces are fixed text, so
    // joining them puts no caller input into the SQL.
    const char* condition = scope == LogoutScope::local    ? "id = $2::uuid"
                            : scope == LogoutScope::others ? "id <> $2::uuid"
                                                           : "$2::uuid is not null";
    // The user_id test applies in every scope, so a session id belonging to someone else deletes
    // nothing, and deleting nothing still counts as success. refresh_session joins to
    // auth.sessions, so refresh tokens of a deleted session are no longer found.
    auto ended = run(tx, std::string("delete from auth.sessions where user_id = $1::uuid and ") + condition,
                     {user_id, session_id});
    if (!ended) return fail(ended.error());
    return {};
}

}  // namespace velmora::server::auth
