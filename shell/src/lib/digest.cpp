#include "lib/digest.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

namespace velmora::digest {

std::string base64(std::span<const std::uint8_t> bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string csp_sha256_source(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> hash{};
    SHA256(bytes.data(), bytes.size(), hash.data());
    return "'sha256-" + base64(hash) + "'";
}

std::string csp_fresh_nonce_source() {
    std::array<std::uint8_t, 16> random{};
    // A policy without working nonces would be a silent security hole, so a broken random
    // source is a programmer-level failure rather than an expected one.
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
        throw std::runtime_error("the system random generator failed");
    return "'nonce-" + base64(random) + "'";
}

}  // namespace velmora::digest
