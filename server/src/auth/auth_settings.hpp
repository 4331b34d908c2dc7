#pragma once
// Everything the auth service can be configured with. The server fills it from its settings
// file, flags and environment; tests construct it directly.

#include <string>
#include <vector>

namespace velmora::server::auth {

// At most `max_requests` in any `window_seconds`; a zero `max_requests` switches the limit off.
struct RateLimit {
    int max_requests = 0;
    int window_seconds = 60;
};

// One limit per client address and one per e-mail address for each kind of request.
struct RateLimitPair {
    RateLimit per_address;
    RateLimit per_email;
};

struct AuthRateLimits {
    RateLimitPair sign_in{{30, 300}, {10, 300}};
    RateLimitPair sign_up{{30, 3600}, {5, 3600}};
    RateLimitPair recovery{{30, 3600}, {3, 3600}};
    RateLimitPair resend{{30, 3600}, {3, 3600}};
    RateLimitPair verify{{60, 300}, {0, 60}};
    // Second-step codes, per address and per account (the account's id takes the e-mail's place).
    RateLimitPair mfa_verify{{60, 300}, {10, 300}};
};

struct AuthSettings {
    std::string jwt_secret;
    // The server's own public base URL ("http://127.0.0.1:54321"): verification links point at
    // <public_url>/auth/v1/verify, and tokens carry <public_url>/auth/v1 as their issuer.
    std::string public_url;
    std::string hosted_client_url;  // where the client is served; e-mails open its "/confirm" page
    std::string site_url;
    std::string development_url;
    std::vector<std::string> additional_redirect_urls;  // further origins allowed as redirect_to

    bool email_confirmation_required = true;
    int access_token_lifetime_seconds = 3600;
    int email_link_lifetime_seconds = 3600;
    int auth_code_lifetime_seconds = 300;
    AuthRateLimits rate_limits;
};

// Overrides `settings` from VELMORA_AUTH_* environment variables:
// VELMORA_AUTH_CONFIRM_EMAIL (true/false), VELMORA_AUTH_REDIRECT_URLS (comma-separated),
// VELMORA_AUTH_ACCESS_TOKEN_LIFETIME (seconds) and
// VELMORA_AUTH_RATE_LIMIT_FACTOR (every limit multiplied by it; tests raise the limits this way).
void apply_auth_environment(AuthSettings& settings);

}  // namespace velmora::server::auth
