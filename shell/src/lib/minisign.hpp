#pragma once
// Verification of minisign signatures (Ed25519), the signature scheme of Velmora's releases.
//
// The public key setting is the base64 text of a minisign public-key file: an untrusted comment
// line, then base64 of "Ed" + 8-byte key id + 32-byte Ed25519 key. A release's signature is the
// base64 text of a minisign signature file: an untrusted comment, base64 of the algorithm ("Ed"
// signs the file itself, "ED" signs its BLAKE2b-512 digest) + key id + 64-byte signature, the
// trusted comment, and a global signature over the file signature and the trusted comment.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "velmora/result.hpp"

namespace velmora::minisign {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// Parses the configured key: base64 of the whole public-key file.
Result<PublicKey> parse_public_key_setting(std::string_view base64_file);
// Parses the key line of a public-key file alone (56 base64 characters).
Result<PublicKey> parse_public_key_line(std::string_view base64_line);

// Parses a release signature: base64 of the whole signature file.
Result<Signature> parse_signature_setting(std::string_view base64_file);
// Parses the text of a signature file.
Result<Signature> parse_signature_file(std::string_view text);

// Checks that data was signed by the key, including the trusted comment.
Result<void> verify(const PublicKey& key, const Signature& signature,
                    std::span<const std::uint8_t> data);

// The whole check as the updater performs it, from the two base64 texts.
Result<void> verify_release(std::string_view public_key_setting, std::string_view signature_setting,
                            std::span<const std::uint8_t> data);

}  // namespace velmora::minisign
