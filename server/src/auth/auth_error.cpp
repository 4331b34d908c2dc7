/*
 * Builds the auth service's errors and turns them, like successful bodies, into JSON responses.
 * Error responses go through the same builder as successes, so both carry the same headers.
 */
#include "auth/auth_error.hpp"

namespace velmora::server::auth {

AuthError validation_error(std::string message) { return {400, "validation_failed", std::move(message)}; }

AuthError database_error(const DbError& error) {
    if (error.connection_lost()) return {503, "unexpected_failure", "The database is unavailable; try again"};
    return {500, "unexpected_failure", "Database error"};
}

HttpResponse json_response(unsigned status, const nlohmann::json& body) {
    HttpResponse response;
    response.status = status;
    response.set_header("Content-Type", "application/json");
    response.set_header("X-Supabase-Api-Version", "2024-01-01");
    // A 204 answer must have no body. Invalid UTF-8 is replaced, since dump would otherwise throw.
    if (status != 204) response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

HttpResponse error_response(const AuthError& error) {
    // Extra fields go in first, so the code and message set below win over extras of the same
    // name.
    nlohmann::json body = error.extra.is_object() ? error.extra : nlohmann::json::object();
    body["code"] = error.code;
    body["error_code"] = error.code;
    body["msg"] = error.message;
    body["message"] = error.message;
    auto response = json_response(error.status, body);
    if (error.retry_after > 0) response.set_header("Retry-After", std::to_string(error.retry_after));
    return response;
}

}  // namespace velmora::server::auth
