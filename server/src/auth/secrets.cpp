/*
 * Draws random tokens and codes, hashes tokens and passwords, and compares secrets, using
 * libsodium for the cryptography. The functions that generate or hash call ensure_sodium first, so
 * callers need no set-up step. What lasts between calls is the one-time initialisation result and
 * the decoy hash that verify_password keeps.
 */
#include "auth/secrets.hpp"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

#include "auth/jwt.hpp"

namespace velmora::server::auth {
namespace {

// sodium_init returns 1 when the library is already initialised, so >= 0 also accepts an earlier
// call made elsewhere. The static runs it once, even with several threads arriving together.
void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();
}

// Deliberately the interactive cost: sign-in must answer within a fraction of a second on a
// shared two-core machine, and argon2id's memory hardness is what protects the hashes.
constexpr auto kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr auto kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

}  // namespace

std::string random_token(std::size_t bytes) {
    ensure_sodium();
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return base64url_encode(raw);
}

std::string random_digits_code() {
    ensure_sodium();
    std::string code(6, '0');
    // randombytes_uniform draws without modulo bias. The code stays text because it may begin with
    // zeros.
    for (auto& digit : code) digit = static_cast<char>('0' + randombytes_uniform(10));
    return code;
}

std::string sha256_hex(std::string_view text) {
    ensure_sodium();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // sodium_bin2hex also writes a terminating null: 32 digest bytes need 65 characters, and
    // pop_back leaves 64.
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.pop_back();
    return hex;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hash_password(std::string_view password) {
    ensure_sodium();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), kOpsLimit, kMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        // Only running out of memory makes hashing fail; that is not an expected condition.
        throw std::runtime_error("argon2id hashing ran out of memory");
    }
    // The salt is random, so hashing one password twice gives different strings; compare through
    // verify_password, not with ==.
    return std::string(out.data());
}

bool verify_password(std::string_view password, const std::string* stored_hash) {
    ensure_sodium();
    static const std::string decoy = hash_password(random_token());
    const std::string& hash = stored_hash && !stored_hash->empty() ? *stored_hash : decoy;
    const bool matches = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    // A match against the decoy must not count, so a null or empty stored hash is false whatever
    // the comparison gave.
    return matches && stored_hash && !stored_hash->empty();
}

}  // namespace velmora::server::auth
