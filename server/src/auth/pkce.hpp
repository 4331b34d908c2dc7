#pragma once
// Proof Key for Code Exchange: the client sends a challenge when it asks for an e-mail and
// proves, when it redeems the code from the link, that it holds the matching verifier.

#include <optional>
#include <string>
#include <string_view>

#include "velmora/result.hpp"

namespace velmora::server::auth {

enum class PkceMethod { s256, plain };

struct PkceChallenge {
    std::string challenge;
    PkceMethod method = PkceMethod::s256;
};

std::string_view to_string(PkceMethod method);
// Accepts "s256"/"S256" and "plain"; the client sends lower-case "s256".
Result<PkceMethod, std::string> parse_pkce_method(std::string_view text);
// A challenge is 43 to 128 characters of the unreserved URL alphabet.
bool is_valid_pkce_text(std::string_view text);
// base64url(sha256(verifier)) == challenge for s256, equality for plain; constant time.
bool pkce_verifier_matches(std::string_view verifier, const PkceChallenge& challenge);

}  // namespace velmora::server::auth
