/*
 * Holds the SQL for authenticator factors, their challenges and the session level they depend on.
 * session_level and find_factor filter by the user, while the functions that take only a factor or
 * challenge id trust the caller to have checked ownership. A verification therefore runs
 * find_factor with the lock, then challenge_state, and only after a matching code mark_factor_used
 * and delete_challenge, within one transaction.
 */
#include "auth/factors.hpp"

#include "auth/auth_db.hpp"

namespace velmora::server::auth {

Result<std::optional<std::string>, AuthError> session_level(Transaction& tx, const std::string& session_id,
                                                            const std::string& user_id) {
    auto found = run(tx, "select aal from auth.sessions where id = $1::uuid and user_id = $2::uuid",
                     {session_id, user_id});
    if (!found) return fail(found.error());
    if (found->rows.empty()) return std::optional<std::string>();
    return std::optional<std::string>(text_or_empty(found->rows[0][0]));
}

// An aggregate without grouping returns one row even for a user with no factors, so reading row 0
// works and gives 0 and 0. The first count includes unverified factors, the second does not.
Result<FactorCounts, AuthError> count_factors(Transaction& tx, const std::string& user_id) {
    auto counted = run(tx,
                       "select count(*), count(*) filter (where status = 'verified') "
                       "from auth.mfa_factors where user_id = $1::uuid",
                       {user_id});
    if (!counted) return fail(counted.error());
    const auto& row = counted->rows.at(0);
    return FactorCounts{std::stoi(text_or_empty(row[0])), std::stoi(text_or_empty(row[1]))};
}

Result<std::optional<StoredFactor>, AuthError> find_factor(Transaction& tx, const std::string& user_id,
                                                           const std::string& factor_id, bool lock) {
    auto found = run(tx,
                     std::string("select id, factor_type, status, coalesce(secret, ''), last_used_time_step "
                                 "from auth.mfa_factors where id = $1::uuid and user_id = $2::uuid") +
                         (lock ? " for update" : ""),
                     {factor_id, user_id});
    if (!found) return fail(found.error());
    if (found->rows.empty()) return std::optional<StoredFactor>();
    const auto& row = found->rows[0];
    StoredFactor factor{text_or_empty(row[0]), text_or_empty(row[1]), text_or_empty(row[2]) == "verified",
                        text_or_empty(row[3]), std::nullopt};
    // Null means that no code has been accepted for this factor yet, and it stays nullopt so that
    // it cannot be confused with a real time step.
    if (row[4]) factor.last_used_time_step = std::stoll(*row[4]);
    return std::optional<StoredFactor>(std::move(factor));
}

// Expects the secret already sealed. The status is left to the column's default, and find_factor
// treats a factor as verified only when its status reads 'verified'.
Result<std::string, AuthError> insert_totp_factor(Transaction& tx, const std::string& user_id,
                                                  const std::optional<std::string>& friendly_name,
                                                  const std::string& sealed_secret) {
    auto inserted = run(tx,
                        "insert into auth.mfa_factors (user_id, friendly_name, factor_type, secret) "
                        "values ($1::uuid, $2, 'totp', $3) returning id",
                        {user_id, friendly_name, sealed_secret});
    if (!inserted) return fail(inserted.error());
    return text_or_empty(inserted->rows.at(0).at(0));
}

// Serves the first verification and later ones alike: setting 'verified' again changes nothing,
// while the time step moves on each time. Call it only after a code has matched, on a factor read
// with the lock, because that step is what the next check is given.
Result<void, AuthError> mark_factor_used(Transaction& tx, const std::string& factor_id, std::int64_t time_step) {
    auto updated = run(tx,
                       "update auth.mfa_factors set status = 'verified', last_used_time_step = $2::bigint, "
                       "updated_at = now() where id = $1::uuid",
                       {factor_id, std::to_string(time_step)});
    if (!updated) return fail(updated.error());
    return {};
}

Result<void, AuthError> delete_factor(Transaction& tx, const std::string& factor_id) {
    auto deleted = run(tx, "delete from auth.mfa_factors where id = $1::uuid", {factor_id});
    if (!deleted) return fail(deleted.error());
    return {};
}

// Old challenges are cleared by the database's clock, while the new expiry comes from the caller's
// `now`. With `now` at 1700000000 the challenge expires at 1700000300.
Result<NewChallenge, AuthError> insert_challenge(Transaction& tx, const std::string& factor_id, std::int64_t now) {
    auto cleared = run(tx, "delete from auth.mfa_challenges where factor_id = $1::uuid and expires_at <= now()",
                       {factor_id});
    if (!cleared) return fail(cleared.error());
    const auto expires_at = now + kChallengeLifetimeSeconds;
    auto inserted = run(tx,
                        "insert into auth.mfa_challenges (factor_id, expires_at) "
                        "values ($1::uuid, to_timestamp($2::bigint)) returning id",
                        {factor_id, std::to_string(expires_at)});
    if (!inserted) return fail(inserted.error());
    return NewChallenge{text_or_empty(inserted->rows.at(0).at(0)), expires_at};
}

// Requires the challenge to belong to this factor, so one made for another factor counts as
// missing. Expiry is judged by the caller's `now`, the same source insert_challenge used, and the
// final second is already too late: an expiry of 1700000300 is expired when `now` is 1700000300.
Result<ChallengeState, AuthError> challenge_state(Transaction& tx, const std::string& factor_id,
                                                  const std::string& challenge_id, std::int64_t now) {
    auto found = run(tx,
                     "select extract(epoch from expires_at)::bigint from auth.mfa_challenges "
                     "where id = $1::uuid and factor_id = $2::uuid",
                     {challenge_id, factor_id});
    if (!found) return fail(found.error());
    if (found->rows.empty()) return ChallengeState::missing;
    return std::stoll(text_or_empty(found->rows[0][0])) <= now ? ChallengeState::expired : ChallengeState::open;
}

// Removes by id alone, so check the challenge against its factor with challenge_state first.
// Deleting it after a success keeps it from being answered again.
Result<void, AuthError> delete_challenge(Transaction& tx, const std::string& challenge_id) {
    auto deleted = run(tx, "delete from auth.mfa_challenges where id = $1::uuid", {challenge_id});
    if (!deleted) return fail(deleted.error());
    return {};
}

}  // namespace velmora::server::auth
