/*
 * Parses PKCE methods, checks the text form that verifiers and challenges share, and tests a
 * verifier against a stored challenge. Both methods end in constant_time_equals; s256 first hashes
 * the verifier and encodes the digest with the JWT code's unpadded base64url.
 */
#include "auth/pkce.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "auth/jwt.hpp"
#include "auth/secrets.hpp"

namespace velmora::server::auth {

std::string_view to_string(PkceMethod method) { return method == PkceMethod::s256 ? "s256" : "plain"; }

Result<PkceMethod, std::string> parse_pkce_method(std::string_view text) {
    // Only these two spellings and lower-case "plain" match; "PLAIN" is an error.
    if (text == "s256" || text == "S256") return PkceMethod::s256;
    if (text == "plain") return PkceMethod::plain;
    return fail(std::string("code_challenge_method must be s256 or plain"));
}

bool is_valid_pkce_text(std::string_view text) {
    if (text.size() < 43 || text.size() > 128) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_' || c == '~';
    });
}

bool pkce_verifier_matches(std::string_view verifier, const PkceChallenge& challenge) {
    if (!is_valid_pkce_text(verifier)) return false;
    if (challenge.method == PkceMethod::plain) return constant_time_equals(verifier, challenge.challenge);
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    // The 32-byte digest becomes 43 characters, the shortest length is_valid_pkce_text accepts, so
    // a padded challenge would never match.
    const auto expected =
        base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    return constant_time_equals(expected, challenge.challenge);
}

}  // namespace velmora::server::auth
