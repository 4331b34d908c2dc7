#pragma once
// Digests and random tokens for the content security policy.

#include <cstdint>
#include <span>
#include <string>

namespace velmora::digest {

// "'sha256-<base64 of the SHA-256 of bytes>'", the CSP source expression for a script.
std::string csp_sha256_source(std::span<const std::uint8_t> bytes);

// "'nonce-<base64 of 16 random bytes>'", drawn from the system's cryptographic generator.
std::string csp_fresh_nonce_source();

std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace velmora::digest
