/*
 * Generates and checks time-based one-time codes (TOTP with HMAC-SHA-1) and converts their secrets
 * to and from base32 text. match_totp turns the time into a step number, has totp_code compute the
 * code for that step and its two neighbours, and returns the step that matched. Nothing is
 * remembered here: the caller must store that step and pass it back as last_used_step, or a code
 * could be used twice.
 */
#include "auth/totp.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <array>
#include <cstdlib>

#include "auth/secrets.hpp"

namespace velmora::server::auth {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Lower case is accepted. Characters outside the alphabet, such as 0, 1, 8 and 9, give -1.
int base32_value(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto at = kAlphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string base32_encode(std::string_view bytes) {
    std::string out;
    // The bit count divided by five, rounded up: 20 bytes need 32 characters.
    out.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const unsigned char byte : bytes) {
        // Old bits may fall off the top of the buffer; at most 12 are still unread at this point.
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            out.push_back(kAlphabet[(buffer >> (bits - 5)) & 0x1F]);
            bits -= 5;
        }
    }
    // Leftover bits are filled with zeros on the right, and no = padding is added. The byte 0x66
    // gives 01100 (M), then 110 becomes 11000 (Y): "MY".
    if (bits > 0) out.push_back(kAlphabet[(buffer << (5 - bits)) & 0x1F]);
    return out;
}

std::optional<std::string> base32_decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == ' ') continue;
        const int value = base32_value(c);
        if (value < 0) return std::nullopt;
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        // "MY" collects 10 bits: the upper eight give back 0x66 and the two spare ones are zero.
        // "MZ" leaves 01 and is refused below.
        if (bits >= 8) {
            out.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    // A correct encoder leaves fewer than five spare bits, all zero; anything else was mistyped.
    if (bits >= 5 || (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    // Empty text, or only spaces and padding, decodes to an empty string and not to nullopt.
    return out;
}

// Second -1 falls in step -1, where plain division would round it to 0.
std::int64_t totp_time_step(std::int64_t unix_seconds) {
    // Floor division, so that times before 1970 (never seen in practice) still map consistently.
    return unix_seconds >= 0 ? unix_seconds / kTotpPeriodSeconds : -((-unix_seconds + kTotpPeriodSeconds - 1) / kTotpPeriodSeconds);
}

std::string totp_code(std::string_view secret, std::int64_t time_step) {
    std::array<unsigned char, 8> counter{};
    auto value = static_cast<std::uint64_t>(time_step);
    // The counter is hashed as eight bytes, most significant first, whatever the machine's byte
    // order.
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<std::size_t>(i)] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), counter.data(), counter.size(),
              digest.data(), &length) ||
        length < 20) {
        std::abort();  // HMAC-SHA-1 over a short buffer cannot fail short of a broken library.
    }
    // The offset is 0 to 15, so the four bytes read end at index 18 at most, within the 20-byte
    // digest. The 0x7F mask drops the top bit, leaving a 31-bit number.
    const unsigned offset = digest[length - 1] & 0x0F;
    const std::uint32_t binary = (static_cast<std::uint32_t>(digest[offset] & 0x7F) << 24) |
                                 (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                                 (static_cast<std::uint32_t>(digest[offset + 2]) << 8) |
                                 static_cast<std::uint32_t>(digest[offset + 3]);
    // The remainder loses its leading zeros, so they are put back. The subtraction is unsigned, so
    // kTotpDigits must not be below six.
    std::string code = std::to_string(binary % 1'000'000u);
    return std::string(static_cast<std::size_t>(kTotpDigits) - code.size(), '0') + code;
}

std::optional<std::int64_t> match_totp(std::string_view secret, std::string_view code, std::int64_t unix_seconds,
                                       std::optional<std::int64_t> last_used_step) {
    const auto current = totp_time_step(unix_seconds);
    std::optional<std::int64_t> matched;
    // Every candidate is computed and compared, so the answer takes as long whichever matched.
    for (const auto step : {current - 1, current, current + 1}) {
        const bool equal = constant_time_equals(totp_code(secret, step), code);
        // Steps up to the last used one are refused: with 100 current and 100 used, only the code
        // for 101 can still match.
        const bool fresh = !last_used_step || step > *last_used_step;
        if (equal && fresh && !matched) matched = step;
    }
    return matched;
}

// Returns raw bytes, the form totp_code expects; base32_encode makes the text form.
std::string random_totp_secret() {
    if (sodium_init() < 0) std::abort();
    std::string secret(20, '\0');
    randombytes_buf(secret.data(), secret.size());
    return secret;
}

}  // namespace velmora::server::auth
