/*
 * Builds and checks compact tokens of three base64url parts, header.claims.signature, where the
 * signature is an HMAC-SHA-256 over the first two parts exactly as they stand in the text.
 * Verification goes in a fixed order: split, header and algorithm, signature, then claims, so the
 * claims are not parsed until the signature has matched. Failures come back as short text in the
 * result. The helpers that call libsodium run ensure_sodium first, so callers need no set-up step.
 */
#include "auth/jwt.hpp"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace velmora::server::auth {
namespace {

// The local static runs sodium_init on the first call and keeps the outcome. It returns 1 when the
// library was already initialised, so only a negative value is a failure.
void ensure_sodium() {
    // sodium_init is thread-safe and idempotent; it fails only without a usable random source.
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();
}

std::array<unsigned char, crypto_auth_hmacsha256_BYTES> hmac_sha256(std::string_view data,
                                                                    std::string_view key) {
    ensure_sodium();
    crypto_auth_hmacsha256_state state;
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    // The init/update/final form takes the key length, so a secret of any size works; the one-shot
    // libsodium call assumes a 32-byte key.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    crypto_auth_hmacsha256_final(&state, mac.data());
    // The state is derived from the key, and unlike a plain memset this wipe is not optimised
    // away.
    sodium_memzero(&state, sizeof state);
    return mac;
}

Result<nlohmann::json, std::string> decode_json_part(std::string_view part, std::string_view what) {
    auto bytes = base64url_decode(part);
    if (!bytes) return fail("malformed " + std::string(what));
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // tests.
    auto parsed = nlohmann::json::parse(*bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return fail("malformed " + std::string(what));
    return parsed;
}

}  // namespace

std::string base64url_encode(std::string_view bytes) {
    ensure_sodium();
    const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The length macro counts the terminator: a 32-byte MAC needs 43 characters, so 44 are
    // allocated and the last is cut below.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), variant);
    out.resize(out.size() - 1);  // the encoder writes a terminating NUL
    return out;
}

Result<std::string, std::string> base64url_decode(std::string_view text) {
    ensure_sodium();
    // Four characters carry three bytes, and the extra 3 covers rounding: 43 characters reserve 35
    // bytes for the 32 they decode to.
    std::string out(text.size() * 3 / 4 + 3, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // When given an end pointer, the decoder can stop at a foreign character and still report
    // success, so `end` must also have reached the end of the text. This refuses "=" padding too.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size()) {
        return fail(std::string("invalid base64url"));
    }
    out.resize(length);
    return out;
}

std::string sign_jwt(const nlohmann::json& claims, std::string_view secret) {
    static const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
    std::string signing_input = header + "." + base64url_encode(claims.dump());
    const auto mac = hmac_sha256(signing_input, secret);
    return signing_input + "." +
           base64url_encode(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

Result<nlohmann::json, std::string> verify_jwt(std::string_view token, std::string_view secret,
                                               std::int64_t now) {
    const auto first_dot = token.find('.');
    // Without the npos test, npos + 1 would wrap to 0 and restart the search at the beginning.
    const auto second_dot = first_dot == std::string_view::npos ? first_dot : token.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos || token.find('.', second_dot + 1) != std::string_view::npos) {
        return fail(std::string("token is malformed"));
    }
    const auto header_part = token.substr(0, first_dot);
    const auto claims_part = token.substr(first_dot + 1, second_dot - first_dot - 1);
    const auto signature_part = token.substr(second_dot + 1);

    auto header = decode_json_part(header_part, "token header");
    if (!header) return fail(header.error());
    const auto alg = header->find("alg");
    if (alg == header->end() || *alg != "HS256") return fail(std::string("signing method is not HS256"));

    auto signature = base64url_decode(signature_part);
    // The MAC covers the received text, not re-serialised JSON, whose spacing or key order could
    // differ.
    const auto expected = hmac_sha256(token.substr(0, second_dot), secret);
    // The size test must come first, because the comparison reads expected.size() bytes from both
    // buffers.
    if (!signature || signature->size() != expected.size() ||
        sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
        return fail(std::string("signature is invalid"));
    }

    auto claims = decode_json_part(claims_part, "token claims");
    if (!claims) return fail(claims.error());
    const auto exp = claims->find("exp");
    if (exp == claims->end() || !exp->is_number()) return fail(std::string("token has no expiry"));
    // With no leeway, a token with exp 1000 passes at 999 and is expired at 1000, while nbf 1000
    // is already valid at 1000.
    if (exp->get<double>() <= static_cast<double>(now)) return fail(std::string("token is expired"));
    const auto nbf = claims->find("nbf");
    if (nbf != claims->end()) {
        if (!nbf->is_number()) return fail(std::string("token has a malformed nbf claim"));
        if (nbf->get<double>() > static_cast<double>(now)) return fail(std::string("token is not valid yet"));
    }
    return std::move(claims).value();
}

}  // namespace velmora::server::auth
