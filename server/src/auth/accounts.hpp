#pragma once
// Operator commands on accounts, for administrators of a self-hosted server and for tests.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "db/database.hpp"
#include "velmora/result.hpp"

namespace velmora::server::auth {

// Creates an account whose address is already confirmed, with `metadata` as its user metadata.
// Returns the new user's id, or a message (address taken, malformed address, short password…).
Result<std::string, std::string> create_confirmed_user(Database& database, std::string_view email,
                                                       std::string_view password,
                                                       const nlohmann::json& metadata = nlohmann::json::object());

// Makes the account with this address a moderator (`on`) or no longer one. Fails, naming the
// address, when no account has it.
Result<void, std::string> set_moderator(Database& database, std::string_view email, bool on);

}  // namespace velmora::server::auth
