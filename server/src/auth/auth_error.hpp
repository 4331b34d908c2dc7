#pragma once
// Refusals of the auth service and the answers that carry them. Every answer, successful or
// not, names the API version whose error shape it uses, so the client reads `code` from it.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "db/database.hpp"
#include "http/exchange.hpp"

namespace velmora::server::auth {

struct AuthError {
    unsigned status = 400;
    std::string code;     // machine-readable, e.g. "invalid_credentials"
    std::string message;  // the text the client shows or matches on
    nlohmann::json extra = nlohmann::json::object();  // further body fields (weak_password…)
    std::int64_t retry_after = 0;                     // seconds, for 429 answers
};

AuthError validation_error(std::string message);
// A database failure: 503 when the database is unreachable (the client retries), else 500.
AuthError database_error(const DbError& error);

HttpResponse json_response(unsigned status, const nlohmann::json& body);
HttpResponse error_response(const AuthError& error);

}  // namespace velmora::server::auth
