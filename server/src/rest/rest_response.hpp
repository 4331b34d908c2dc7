#pragma once
// Turning outcomes into HTTP answers: database errors mapped to statuses, Content-Range, bodies.

#include <optional>
#include <string>

#include "db/database.hpp"
#include "http/exchange.hpp"
#include "rest/rest_error.hpp"

namespace velmora::server::rest {

RestError from_database_error(const DbError& error, bool authenticated);
HttpResponse error_response(const RestError& error);
HttpResponse json_response(unsigned status, std::string body);

// "0-24/3573", "*/0", "0-24/*".
std::string content_range(long long offset, long long rows, std::optional<long long> total);

// The 406 of single() when the result is not exactly one row.
RestError not_one_row(long long rows);

}  // namespace velmora::server::rest
