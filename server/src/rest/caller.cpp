/*
 * Turns a request's credentials into the role and claims of its caller. The token comes from the
 * Authorization header or, only when that is absent, from apikey; it is then verified and its role
 * claim checked against three names. Each failure gives a 401 error rather than a fall back to the
 * anonymous caller.
 */
#include "rest/caller.hpp"

#include "auth/jwt.hpp"

namespace velmora::server::rest {
namespace {

RestError jwt_error(std::string message) {
    return RestError{401, "PGRST301", std::move(message), std::nullopt, std::nullopt};
}

}  // namespace

Result<Caller, RestError> identify_caller(const HttpRequest& request, const std::string& jwt_secret,
                                          const std::string& publishable_key, std::int64_t now) {
    std::string token;
    if (auto authorization = request.header("authorization")) {
        std::string_view value = *authorization;
        // Just two spellings pass, "Bearer " and "bearer "; "BEARER x" is refused even if an
        // apikey header is also present.
        if (value.size() < 7 || (value.substr(0, 7) != "Bearer " && value.substr(0, 7) != "bearer ")) {
            return fail(jwt_error("Authorization header must be a bearer token"));
        }
        token = std::string(value.substr(7));
    } else if (auto apikey = request.header("apikey")) {
        token = std::string(*apikey);
    }
    // The publishable key is not a token: it marks the anonymous caller.
    if (token.empty() || token == publishable_key) return Caller{};

    auto claims = auth::verify_jwt(token, jwt_secret, now);
    if (!claims) return fail(jwt_error("JWT invalid: " + claims.error()));
    Caller caller;
    caller.claims = std::move(claims).value();
    // A token without a role claim keeps the default role "anon", while its claims stay as
    // verified, with no role added.
    if (caller.claims.contains("role")) {
        if (!caller.claims["role"].is_string()) return fail(jwt_error("JWT role claim must be a string"));
        caller.role = caller.claims["role"].get<std::string>();
    }
    // Only the API roles may be taken on, whatever the database login could otherwise become.
    if (caller.role != "anon" && caller.role != "authenticated" && caller.role != "service_role") {
        return fail(jwt_error("JWT role \"" + caller.role + "\" is not allowed"));
    }
    return caller;
}

}  // namespace velmora::server::rest
