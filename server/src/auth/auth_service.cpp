/*
 * Answers requests to the auth service by matching method and path to a handler. The entry point
 * strips the prefix and trailing slashes, builds a context for this request around the shared
 * database, mailer, settings and rate limiter, and routes it. Handlers return either a response or
 * an AuthError, and the error is turned into a response in one place. Paths under /factors have
 * their own router because they carry an id.
 */
#include "auth/auth_service.hpp"

#include <exception>
#include <iostream>

#include "auth/auth_context.hpp"
#include "auth/rate_limiter.hpp"

namespace velmora::server::auth {
namespace {

constexpr std::string_view kPrefix = "/auth/v1";

Result<HttpResponse, AuthError> settings_answer(const AuthSettings& settings) {
    return json_response(200, {{"external", {{"email", true}, {"phone", false}}},
                               {"disable_signup", false},
                               {"mailer_autoconfirm", !settings.email_confirmation_required},
                               {"phone_autoconfirm", false},
                               {"sms_provider", ""},
                               {"saml_enabled", false}});
}

// /factors, /factors/{id} and /factors/{id}/challenge|verify.
Result<HttpResponse, AuthError> route_factors(AuthContext& context, const HttpRequest& request, std::string_view rest) {
    const auto& method = request.method;
    if (rest.empty()) {
        if (method == "POST") return handle_enroll_factor(context, request);
        return fail(AuthError{405, "method_not_allowed", "Method not allowed"});
    }
    if (!rest.starts_with('/')) return fail(AuthError{404, "not_found", "Not found"});
    rest.remove_prefix(1);
    const auto slash = rest.find('/');
    const auto id = rest.substr(0, slash);
    // The action keeps its leading slash: "ID/verify" gives "/verify", and "ID" alone gives an
    // empty action. Without the npos test, substr would throw for a path with no second slash.
    // Deeper paths such as "/verify/x" match no action and end as 404.
    const auto action = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    // Checked before the method, so a malformed id gets 404 whichever method was used, and the
    // handlers get only UUIDs.
    if (!is_uuid_text(id)) return fail(AuthError{404, "mfa_factor_not_found", "Factor not found"});
    const std::string factor_id(id);
    if (action.empty() && method == "DELETE") return handle_unenroll_factor(context, request, factor_id);
    if (action == "/challenge" && method == "POST") return handle_challenge_factor(context, request, factor_id);
    if (action == "/verify" && method == "POST") return handle_verify_factor(context, request, factor_id);
    // The path exists but no method above matched, hence 405 rather than 404.
    if (action.empty() || action == "/challenge" || action == "/verify") {
        return fail(AuthError{405, "method_not_allowed", "Method not allowed"});
    }
    return fail(AuthError{404, "not_found", "Not found"});
}

Result<HttpResponse, AuthError> route(AuthContext& context, const HttpRequest& request, std::string_view path) {
    const auto& method = request.method;
    if (path == "/signup" && method == "POST") return handle_signup(context, request);
    if (path == "/token" && method == "POST") return handle_token(context, request);
    // This handler returns a plain response, not a Result, so it must express its own failures;
    // the value converts to a successful Result here.
    if (path == "/verify" && method == "GET") return handle_verify_link(context, request);
    if (path == "/verify" && method == "POST") return handle_verify_post(context, request);
    if (path == "/user" && method == "GET") return handle_get_user(context, request);
    if (path == "/user" && method == "PUT") return handle_update_user(context, request);
    if (path == "/logout" && method == "POST") return handle_logout(context, request);
    if (path == "/recover" && method == "POST") return handle_recover(context, request);
    if (path == "/resend" && method == "POST") return handle_resend(context, request);
    // "/factors" is 8 characters, so the rest is empty or starts with a slash: "/factors/ID"
    // leaves "/ID". A path like "/factorsx" does not match. Change the 8 together with the prefix.
    if (path == "/factors" || path.starts_with("/factors/")) return route_factors(context, request, path.substr(8));
    if (path == "/settings" && method == "GET") return settings_answer(context.settings);
    if (path == "/health" && method == "GET") {
        return json_response(200, {{"name", "velmora-auth"}, {"description", "Velmora's auth service"}});
    }
    // Reached only when no path and method pair matched: GET /signup gets 405, an unknown path
    // 404. A new fixed path must be added here too, or a wrong method on it answers 404.
    for (const auto known : {"/signup", "/token", "/verify", "/user", "/logout", "/recover", "/resend", "/settings", "/health"}) {
        if (path == known) return fail(AuthError{405, "method_not_allowed", "Method not allowed"});
    }
    return fail(AuthError{404, "not_found", "Not found"});
}

}  // namespace

AuthService::AuthService(Database& database, mail::Mailer& mailer, AuthSettings settings)
    : database_(database), mailer_(mailer), settings_(std::move(settings)), limiter_(std::make_unique<RateLimiter>(database)) {}

// Defined here, where RateLimiter is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
AuthService::~AuthService() = default;

HttpResponse AuthService::handle(const HttpRequest& request) {
    std::string_view path = request.path;
    // "/auth/v1/user/" becomes "/user". A bare "/auth/v1" becomes empty and is answered with 404.
    if (path.starts_with(kPrefix)) path.remove_prefix(kPrefix.size());
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Built for each request and holding references to the members, so handlers must not keep it
    // after they return. Rate limit state lives in the shared limiter.
    AuthContext context{database_, mailer_, settings_, *limiter_, RedirectPolicy(settings_)};
    try {
        auto answer = route(context, request, path);
        return answer ? std::move(answer).value() : error_response(answer.error());
    } catch (const std::exception& error) {
        // Programmer errors only; log the kind of failure, never request contents or secrets.
        std::cerr << "auth: unexpected failure on " << request.method << " " << path << "\n";
        return error_response(AuthError{500, "unexpected_failure", "Unexpected failure"});
    }
}

}  // namespace velmora::server::auth
