/*
 * Overlays environment variables on settings that already hold values, so an unset or empty
 * variable leaves its setting as it was. Numbers must parse completely to count, redirect
 * addresses are added to those present, and one factor scales the rate limits together.
 */
#include "auth/auth_settings.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace velmora::server::auth {
namespace {

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool read_int(const char* name, int& out) {
    const char* value = variable(name);
    if (!value) return false;
    const std::string_view text(value);
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text must be a number: "12x", "-5" and values too large for int are refused, and
    // out keeps its old value.
    if (error != std::errc() || end != text.data() + text.size() || parsed < 0) return false;
    out = parsed;
    return true;
}

void scale(RateLimitPair& pair, int factor) {
    pair.per_address.max_requests *= factor;
    pair.per_email.max_requests *= factor;
}

}  // namespace

void apply_auth_environment(AuthSettings& settings) {
    if (const char* confirm = variable("VELMORA_AUTH_CONFIRM_EMAIL")) {
        const std::string_view value(confirm);
        // Only these exact spellings turn confirmation off; anything else, "False" included, turns
        // it on.
        settings.email_confirmation_required = !(value == "false" || value == "0" || value == "off");
    }
    if (const char* urls = variable("VELMORA_AUTH_REDIRECT_URLS")) {
        std::string_view rest(urls);
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const auto item = rest.substr(0, comma);
            // Empty items are skipped, so "a,,b," adds just a and b. Spaces around commas stay
            // part of the item.
            if (!item.empty()) settings.additional_redirect_urls.emplace_back(item);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
    }
    read_int("VELMORA_AUTH_ACCESS_TOKEN_LIFETIME", settings.access_token_lifetime_seconds);
    int factor = 1;
    // Factors of 0 and 1 change nothing, so this can only raise limits: with 10, a maximum of 5
    // requests becomes 50 in the same window.
    if (read_int("VELMORA_AUTH_RATE_LIMIT_FACTOR", factor) && factor > 1) {
        auto& limits = settings.rate_limits;
        for (auto* pair : {&limits.sign_in, &limits.sign_up, &limits.recovery, &limits.resend, &limits.verify,
                            &limits.mfa_verify}) {
            scale(*pair, factor);
        }
    }
}

}  // namespace velmora::server::auth
