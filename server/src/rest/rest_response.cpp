/*
 * Maps outcomes to HTTP answers: an SQLSTATE selects the status and stays on as the error code,
 * and error_response then adds the body and, for 503, a retry header. States without a rule of
 * their own become 400.
 */
#include "rest/rest_response.hpp"

namespace velmora::server::rest {

RestError from_database_error(const DbError& error, bool authenticated) {
    const std::string& state = error.sqlstate;
    unsigned status = 400;
    if (state == "23505" || state == "23503") status = 409;
    else if (state == "42501") status = authenticated ? 403 : 401;
    else if (state == "42P01" || state == "42883") status = 404;
    else if (state == "25006") status = 405;
    else if (state.rfind("08", 0) == 0 || state.rfind("53", 0) == 0 || state.rfind("57P", 0) == 0) status = 503;
    else if (state.size() == 5 && state.rfind("PT", 0) == 0) {
        // The three characters after "PT" are the status: "PT402" gives 402. Text that is no
        // number yields 0, falls outside the range and leaves 400.
        unsigned custom = static_cast<unsigned>(std::atoi(state.c_str() + 2));
        if (custom >= 100 && custom <= 599) status = custom;
    }
    RestError out{status, state, error.message, error.detail, error.hint};
    if (status == 503) {
        // The connection's own words may name sockets and hosts; the caller only needs to retry.
        out.message = "Database unavailable";
        out.details = std::nullopt;
    }
    return out;
}

HttpResponse json_response(unsigned status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.set_header("Content-Type", "application/json; charset=utf-8");
    response.body = std::move(body);
    return response;
}

HttpResponse error_response(const RestError& error) {
    HttpResponse response = json_response(error.status, error_body(error));
    if (error.status == 503) response.set_header("Retry-After", "1");
    return response;
}

std::string content_range(long long offset, long long rows, std::optional<long long> total) {
    std::string total_text = total ? std::to_string(*total) : "*";
    // An empty page has no first or last row, so the range becomes `*`. Otherwise the end is
    // inclusive: offset 10 with 5 rows gives "10-14".
    if (rows <= 0) return "*/" + total_text;
    return std::to_string(offset) + "-" + std::to_string(offset + rows - 1) + "/" + total_text;
}

RestError not_one_row(long long rows) {
    return RestError{406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                     "The result contains " + std::to_string(rows) + " rows", std::nullopt};
}

}  // namespace velmora::server::rest
