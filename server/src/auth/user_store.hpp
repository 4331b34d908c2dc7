#pragma once
// Accounts in auth.users, read and written inside the caller's transaction.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/auth_error.hpp"
#include "db/database.hpp"
#include "velmora/result.hpp"

namespace velmora::server::auth {

struct StoredUser {
    std::string id;
    std::string email;
    std::optional<std::string> password_hash;
    bool email_confirmed = false;
    std::optional<std::string> email_change;  // a new address waiting for confirmation
    bool banned = false;
    nlohmann::json json;  // the account as the client reads it
};

using MaybeUser = std::optional<StoredUser>;

Result<MaybeUser, AuthError> find_user_by_email(Transaction& tx, const std::string& email);
Result<MaybeUser, AuthError> find_user_by_id(Transaction& tx, const std::string& id);

// Creates an e-mail account with its identity; `confirmed` marks the address as confirmed now.
// Nullopt when the address is taken.
Result<MaybeUser, AuthError> insert_email_user(Transaction& tx, const std::string& email,
                                               const std::string& password_hash, const nlohmann::json& metadata,
                                               bool confirmed);

// The answer a brand-new, unconfirmed account would get, for an address that already has one:
// same fields, a random id, nothing stored.
Result<nlohmann::json, AuthError> stand_in_new_user_json(Transaction& tx, const std::string& email,
                                                         const nlohmann::json& metadata);

// Marks the address confirmed (idempotent).
Result<void, AuthError> confirm_email(Transaction& tx, const std::string& user_id);
Result<void, AuthError> set_password(Transaction& tx, const std::string& user_id, const std::string& password_hash);
// Merges `metadata` into the user metadata (top-level keys replace; null removes a key).
Result<void, AuthError> merge_user_metadata(Transaction& tx, const std::string& user_id, const nlohmann::json& metadata);
// Records the address an e-mail change waits on, or applies the waiting change.
Result<void, AuthError> set_pending_email(Transaction& tx, const std::string& user_id, const std::string& email);
Result<bool, AuthError> apply_pending_email(Transaction& tx, const std::string& user_id);
// Stamps confirmation_sent_at / recovery_sent_at / email_change_sent_at.
Result<void, AuthError> stamp_mail_sent(Transaction& tx, const std::string& user_id, const std::string& token_type);

}  // namespace velmora::server::auth
