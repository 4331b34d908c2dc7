/*
 * Encrypts authenticator secrets for storage and decrypts them again with libsodium. Sealing
 * produces a version prefix followed by base64url text of nonce, authentication tag and
 * ciphertext, and opening takes the same layout apart. Both directions derive the key anew from
 * the server secret, so changing that secret makes the texts already stored impossible to open.
 */
#include "auth/factor_secret.hpp"

#include <sodium.h>

#include <array>
#include <cstdlib>

#include "auth/jwt.hpp"

namespace velmora::server::auth {
namespace {

constexpr std::string_view kVersion = "v1.";
// Part of the key derivation: changing this text changes the key, and secrets already sealed would
// no longer open.
constexpr std::string_view kPurpose = "velmora authenticator secrets";

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// A key of its own for this purpose, so the signing secret itself never encrypts anything.
Key derive_key(std::string_view server_secret) {
    // libsodium must be initialised before its other calls, and repeated calls are harmless.
    // Sealing has no way to report an error, so a failure here ends the process.
    if (sodium_init() < 0) std::abort();
    std::array<unsigned char, crypto_generichash_KEYBYTES> keyed{};
    // The first hash turns a server secret of whatever length into a key of fixed size; the second
    // uses that key to hash the purpose text. The intermediate key is wiped once it has served.
    crypto_generichash(keyed.data(), keyed.size(), reinterpret_cast<const unsigned char*>(server_secret.data()),
                       server_secret.size(), nullptr, 0);
    Key key{};
    crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(kPurpose.data()), kPurpose.size(),
                       keyed.data(), keyed.size());
    sodium_memzero(keyed.data(), keyed.size());
    return key;
}

}  // namespace

std::string seal_factor_secret(std::string_view secret, std::string_view server_secret) {
    auto key = derive_key(server_secret);
    // A 20-byte secret needs 24 bytes of nonce, 16 of tag and 20 of ciphertext: 60 bytes, or 80
    // base64url characters after the prefix.
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(secret.data()),
                          secret.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    return std::string(kVersion) + base64url_encode(box);
}

Result<std::string, std::string> open_factor_secret(std::string_view sealed, std::string_view server_secret) {
    if (!sealed.starts_with(kVersion)) return fail(std::string("unknown sealing format"));
    auto box = base64url_decode(sealed.substr(kVersion.size()));
    if (!box) return fail(box.error());
    // Without this check the unsigned subtractions below would wrap around to huge lengths.
    // Exactly 40 bytes passes and stands for an empty secret.
    if (box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return fail(std::string("sealed secret too short"));
    auto key = derive_key(server_secret);
    const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
    const auto cipher_length = box->size() - crypto_secretbox_NONCEBYTES;
    std::string secret(cipher_length - crypto_secretbox_MACBYTES, '\0');
    const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                                  nonce + crypto_secretbox_NONCEBYTES, cipher_length, nonce, key.data());
    // Wiped before the result is looked at, so the failing path clears the key too.
    sodium_memzero(key.data(), key.size());
    if (opened != 0) return fail(std::string("sealed secret does not open"));
    return secret;
}

}  // namespace velmora::server::auth
