#pragma once
// Every server on one database must sign and check tokens with the same secret, or a token issued
// by one is refused by the next. The first server records an argon2id hash of its secret in the
// database; a server whose secret does not match it refuses to start, saying how to fix it.

#include <string>

#include "db/database.hpp"
#include "velmora/result.hpp"

namespace velmora::server::auth {

Result<void, std::string> check_signing_secret(Database& database, const std::string& secret);

}  // namespace velmora::server::auth
