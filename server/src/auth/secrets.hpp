#pragma once
// Random tokens, hashes of stored secrets and password hashing (argon2id through libsodium).

#include <string>
#include <string_view>

namespace velmora::server::auth {

// `bytes` random bytes as base64url text: refresh tokens, link tokens, authorisation codes.
std::string random_token(std::size_t bytes = 32);
// Six random decimal digits: the code printed in e-mails.
std::string random_digits_code();
// Lower-case hex SHA-256: tokens are stored only as this hash, so a database leak gives no
// usable token.
std::string sha256_hex(std::string_view text);
// Equality of two strings in time independent of where they differ.
bool constant_time_equals(std::string_view a, std::string_view b);

// argon2id hash in libsodium's self-describing string format.
std::string hash_password(std::string_view password);
// True when `password` matches `stored_hash`. Costs as much as a real check even when there is
// no stored hash (unknown account), so answers take the same time either way.
bool verify_password(std::string_view password, const std::string* stored_hash);

}  // namespace velmora::server::auth
