#pragma once
// Time-based one-time codes (RFC 6238 over RFC 4226): HMAC-SHA-1, six digits, 30-second steps,
// and the base32 text that authenticator apps take the shared secret in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::server::auth {

inline constexpr std::int64_t kTotpPeriodSeconds = 30;
inline constexpr int kTotpDigits = 6;

// RFC 4648 base32, upper case, without padding (what otpauth:// URIs carry).
std::string base32_encode(std::string_view bytes);
// Accepts upper or lower case, ignores blanks and trailing '=' padding; nullopt on any other
// character or on leftover bits that a well-formed encoding never has.
std::optional<std::string> base32_decode(std::string_view text);

// The time step that `unix_seconds` falls in.
std::int64_t totp_time_step(std::int64_t unix_seconds);
// The code for one time step, zero-padded to six digits.
std::string totp_code(std::string_view secret, std::int64_t time_step);

// Checks `code` against the steps around `unix_seconds` (one step either side, for clocks that
// drift and codes typed at the turn of a step). Steps at or before `last_used_step` are never
// accepted, so each code works once. Returns the matching step; every candidate is compared in
// constant time.
std::optional<std::int64_t> match_totp(std::string_view secret, std::string_view code, std::int64_t unix_seconds,
                                       std::optional<std::int64_t> last_used_step);

// A fresh 160-bit secret, the size RFC 4226 recommends for HMAC-SHA-1.
std::string random_totp_secret();

}  // namespace velmora::server::auth
