#pragma once
// Authenticator factors and their challenges in auth.mfa_factors and auth.mfa_challenges, read
// and written inside the caller's transaction. Every lookup is keyed to the owning user, so one
// account can never reach another's factor, even by guessing its id.

#include <cstdint>
#include <optional>
#include <string>

#include "auth/auth_error.hpp"
#include "db/database.hpp"
#include "velmora/result.hpp"

namespace velmora::server::auth {

// Challenges run out after five minutes, as the hosted service's do.
inline constexpr int kChallengeLifetimeSeconds = 300;
// More factors than this per account is a mistake or abuse; abandoned ones must go first.
inline constexpr int kMaxFactorsPerUser = 10;

struct StoredFactor {
    std::string id;
    std::string factor_type;
    bool verified = false;
    std::string sealed_secret;
    std::optional<std::int64_t> last_used_time_step;
};

struct FactorCounts {
    int all = 0;
    int verified = 0;
};

// The assurance level of the caller's live session ("aal1"/"aal2"); nullopt when the session has
// ended or is not the caller's.
Result<std::optional<std::string>, AuthError> session_level(Transaction& tx, const std::string& session_id,
                                                            const std::string& user_id);

Result<FactorCounts, AuthError> count_factors(Transaction& tx, const std::string& user_id);
// `lock` holds the row until the transaction ends, so two codes for one factor are checked one
// after the other and a code can never be accepted twice.
Result<std::optional<StoredFactor>, AuthError> find_factor(Transaction& tx, const std::string& user_id,
                                                           const std::string& factor_id, bool lock = false);
// Returns the new factor's id.
Result<std::string, AuthError> insert_totp_factor(Transaction& tx, const std::string& user_id,
                                                  const std::optional<std::string>& friendly_name,
                                                  const std::string& sealed_secret);
Result<void, AuthError> mark_factor_used(Transaction& tx, const std::string& factor_id, std::int64_t time_step);
Result<void, AuthError> delete_factor(Transaction& tx, const std::string& factor_id);

struct NewChallenge {
    std::string id;
    std::int64_t expires_at = 0;  // Unix seconds
};
// Creates a challenge and clears the factor's expired ones, so they never pile up.
Result<NewChallenge, AuthError> insert_challenge(Transaction& tx, const std::string& factor_id, std::int64_t now);

enum class ChallengeState { missing, expired, open };
Result<ChallengeState, AuthError> challenge_state(Transaction& tx, const std::string& factor_id,
                                                  const std::string& challenge_id, std::int64_t now);
Result<void, AuthError> delete_challenge(Transaction& tx, const std::string& challenge_id);

}  // namespace velmora::server::auth
