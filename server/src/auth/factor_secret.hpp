#pragma once
// Authenticator secrets at rest. Unlike passwords they cannot be hashed (the server must compute
// the same codes as the phone), so they are sealed with a key derived from the server's signing
// secret: a copy of the database alone (a backup, a dump, the change stream) reveals no secret.

#include <string>
#include <string_view>

#include "velmora/result.hpp"

namespace velmora::server::auth {

// Authenticated encryption (XSalsa20-Poly1305) with a fresh nonce; the text form is stored.
std::string seal_factor_secret(std::string_view secret, std::string_view server_secret);
// Fails when the text was not sealed under this server secret or was altered.
Result<std::string, std::string> open_factor_secret(std::string_view sealed, std::string_view server_secret);

}  // namespace velmora::server::auth
