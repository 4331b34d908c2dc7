#pragma once
// What every endpoint of the auth service works with, and the helpers they share.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/auth_error.hpp"
#include "auth/auth_settings.hpp"
#include "auth/rate_limiter.hpp"
#include "auth/redirects.hpp"
#include "db/database.hpp"
#include "http/exchange.hpp"
#include "mail/mailer.hpp"
#include "velmora/result.hpp"

namespace velmora::server::auth {

struct AuthContext {
    Database& database;
    mail::Mailer& mailer;
    const AuthSettings& settings;
    RateLimiter& limiter;
    RedirectPolicy redirects;

    std::int64_t now() const;
    // Counts the request against the per-address and (when `email` is given) per-address limit
    // of one kind of request; a 429 when either is exhausted.
    Result<void, AuthError> check_rate(const char* kind, const RateLimitPair& limits, const HttpRequest& request,
                                       const std::string* email = nullptr);
    // The redirect_to query parameter, if allowed, else the hosted client URL.
    std::string redirect_target(const HttpRequest& request) const;
    // <hosted client>/confirm?next=<public url>/auth/v1/verify?token=…&type=…&redirect_to=…
    std::string confirm_link(const std::string& link_token, const std::string& type, const std::string& redirect_to) const;
    // Mails are handed over only after the transaction that issued their tokens committed.
    void send_all(std::vector<mail::MailMessage>& messages);
};

struct CallerClaims {
    std::string user_id;
    std::string session_id;
    nlohmann::json claims;
};
// The signed-in caller from `Authorization: Bearer <access token>`.
Result<CallerClaims, AuthError> require_caller(const AuthContext& context, const HttpRequest& request);

// The endpoints; each answers one method and path under /auth/v1.
Result<HttpResponse, AuthError> handle_signup(AuthContext& context, const HttpRequest& request);
Result<HttpResponse, AuthError> handle_token(AuthContext& context, const HttpRequest& request);
HttpResponse handle_verify_link(AuthContext& context, const HttpRequest& request);
Result<HttpResponse, AuthError> handle_verify_post(AuthContext& context, const HttpRequest& request);
Result<HttpResponse, AuthError> handle_get_user(AuthContext& context, const HttpRequest& request);
Result<HttpResponse, AuthError> handle_update_user(AuthContext& context, const HttpRequest& request);
Result<HttpResponse, AuthError> handle_logout(AuthContext& context, const HttpRequest& request);
Result<HttpResponse, AuthError> handle_recover(AuthContext& context, const HttpRequest& request);
Result<HttpResponse, AuthError> handle_resend(AuthContext& context, const HttpRequest& request);
// Two-step factors: POST /factors, POST /factors/{id}/challenge, POST /factors/{id}/verify and
// DELETE /factors/{id}; `factor_id` has been checked to be a UUID.
Result<HttpResponse, AuthError> handle_enroll_factor(AuthContext& context, const HttpRequest& request);
Result<HttpResponse, AuthError> handle_challenge_factor(AuthContext& context, const HttpRequest& request,
                                                        const std::string& factor_id);
Result<HttpResponse, AuthError> handle_verify_factor(AuthContext& context, const HttpRequest& request,
                                                     const std::string& factor_id);
Result<HttpResponse, AuthError> handle_unenroll_factor(AuthContext& context, const HttpRequest& request,
                                                       const std::string& factor_id);
// Whether `text` is a UUID in its canonical 8-4-4-4-12 hex form; ids in paths are checked with
// it before they reach a query.
bool is_uuid_text(std::string_view text);

}  // namespace velmora::server::auth
