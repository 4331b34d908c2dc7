/*
 * Shared steps for the auth endpoints: the clock, rate limits, redirect choice, mailed links,
 * sending mail and identifying the caller. Refusals come back as AuthError values for the endpoint
 * to pass on. The caller check uses the context's clock and JWT secret, and yields claims only
 * when the token names both a user and a session.
 */
#include "auth/auth_context.hpp"

#include <chrono>

#include "auth/jwt.hpp"
#include "auth/url_text.hpp"

namespace velmora::server::auth {
namespace {

// Settings may end in slashes while the appended paths begin with one; stripping them avoids "//"
// in links.
std::string without_trailing_slash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::int64_t AuthContext::now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Result<void, AuthError> AuthContext::check_rate(const char* kind, const RateLimitPair& limits,
                                                const HttpRequest& request, const std::string* email) {
    const auto at = now();
    // The kind is part of the key, so "sign_up" and "recovery" use separate counters. A wait of 0
    // means the request is granted; otherwise it is the seconds to wait and becomes Retry-After. A
    // refusal here returns before the e-mail counter is touched.
    auto by_address = limiter.acquire(std::string(kind) + ":address:" + request.client_address, limits.per_address, at);
    if (!by_address) return fail(by_address.error());
    if (auto wait = *by_address) {
        return fail(AuthError{429, "over_request_rate_limit", "Request rate limit reached", nlohmann::json::object(), wait});
    }
    if (email) {
        auto by_email = limiter.acquire(std::string(kind) + ":email:" + *email, limits.per_email, at);
        if (!by_email) return fail(by_email.error());
        if (auto wait = *by_email) {
            // Kinds that send mail say so, as the client's own texts expect.
            const std::string_view name(kind);
            const bool sends_mail = name == "sign_up" || name == "recovery" || name == "resend";
            return fail(AuthError{429, sends_mail ? "over_email_send_rate_limit" : "over_request_rate_limit",
                                  "For security purposes, you can only request this after " + std::to_string(wait) +
                                      " seconds.",
                                  nlohmann::json::object(), wait});
        }
    }
    return {};
}

std::string AuthContext::redirect_target(const HttpRequest& request) const {
    return redirects.resolve(query_parameter(request.query, "redirect_to"));
}

std::string AuthContext::confirm_link(const std::string& link_token, const std::string& type,
                                      const std::string& redirect_to) const {
    // Encoding is nested: redirect_to is encoded inside the verify link, then the whole link is
    // encoded again as the value of next. An "&" in redirect_to becomes "%26" and then "%2526", so
    // decoding next once gives back a verify link whose own parameters are still intact.
    const auto verify = without_trailing_slash(settings.public_url) + "/auth/v1/verify?token=" +
                        percent_encode(link_token) + "&type=" + percent_encode(type) +
                        "&redirect_to=" + percent_encode(redirect_to);
    return without_trailing_slash(settings.hosted_client_url) + "/confirm?next=" + percent_encode(verify);
}

void AuthContext::send_all(std::vector<mail::MailMessage>& messages) {
    for (auto& message : messages) mailer.send(std::move(message));
    // The messages were moved from, so the list is emptied and a second call sends nothing.
    messages.clear();
}

Result<CallerClaims, AuthError> require_caller(const AuthContext& context, const HttpRequest& request) {
    const auto header = request.header("authorization");
    constexpr std::string_view prefix = "Bearer ";
    // The scheme matches in any letter case. The length test comes first: it refuses "Bearer "
    // with no token and keeps std::equal from reading past a header shorter than the prefix.
    if (!header || header->size() <= prefix.size() ||
        !std::equal(prefix.begin(), prefix.end(), header->begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                std::tolower(static_cast<unsigned char>(b)); })) {
        return fail(AuthError{401, "no_authorization", "This endpoint requires a Bearer token"});
    }
    auto claims = verify_jwt(header->substr(prefix.size()), context.settings.jwt_secret, context.now());
    if (!claims) {
        return fail(AuthError{403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + claims.error()});
    }
    const auto sub = claims->find("sub");
    const auto session = claims->find("session_id");
    if (sub == claims->end() || !sub->is_string() || session == claims->end() || !session->is_string()) {
        // The publishable key and service tokens carry no user.
        return fail(AuthError{403, "bad_jwt", "invalid claim: missing sub or session_id claim"});
    }
    // Braced initialisers run left to right, so both strings are copied out before the claims that
    // sub and session point into are moved.
    return CallerClaims{sub->get<std::string>(), session->get<std::string>(), std::move(claims).value()};
}

}  // namespace velmora::server::auth
