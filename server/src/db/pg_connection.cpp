/*
 * Opens libpq connections, runs SQL on them and turns the outcome into the program's own types.
 * Both forms of pg_connect end in checked(), which lets only a working connection through.
 * PgSession::exec handles one statement with parameters and copies its rows through
 * to_query_result, while pg_run_script handles whole scripts and drops their rows. Failures of
 * both go through pg_error, so a lost connection carries the same code wherever it is noticed.
 */
#include "db/pg_connection.hpp"

#include <cstdlib>

namespace velmora::server {

namespace {

Result<PgConnPtr, DbError> checked(PgConnPtr conn) {
    // libpq returns a connection object even when connecting failed, and null only when memory ran
    // out, so both are tested. On failure the owning pointer closes the object on return, after
    // its message has been copied.
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        std::string message = conn ? PQerrorMessage(conn.get()) : "out of memory";
        while (!message.empty() && message.back() == '\n') message.pop_back();
        return fail(DbError{"08006", message, std::nullopt, std::nullopt});
    }
    return conn;
}

}  // namespace

Result<PgConnPtr, DbError> pg_connect(const std::string& conninfo) {
    return checked(PgConnPtr(PQconnectdb(conninfo.c_str())));
}

Result<ConnParams, std::string> parse_conninfo(const std::string& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        // Copied first, because the text belongs to libpq and is freed on the next line.
        std::string why = error ? error : "out of memory";
        if (error) PQfreemem(error);
        while (!why.empty() && why.back() == '\n') why.pop_back();
        return fail("the database connection string cannot be read: " + why);
    }
    ConnParams params;
    // The array ends at a null keyword and lists every option libpq knows; those the string leaves
    // out have a null value. "host=db port=5433" therefore yields two pairs.
    for (auto* option = options; option->keyword; ++option) {
        if (option->val) params.emplace_back(option->keyword, option->val);
    }
    PQconninfoFree(options);
    return params;
}

Result<PgConnPtr, DbError> pg_connect(const ConnParams& params) {
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : params) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    // libpq reads both arrays in step up to a null keyword. The pointers refer to strings inside
    // params, which outlives the call.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The final 0 turns off the expansion of dbname, which would otherwise accept a whole
    // connection string as its value.
    return checked(PgConnPtr(PQconnectdbParams(keywords.data(), values.data(), 0)));
}

Result<QueryResult, DbError> PgSession::exec(std::string_view sql, const DbParams& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // An absent parameter becomes a null pointer, which libpq sends as SQL NULL; an empty string
    // stays an empty string.
    for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
    // A string_view need not end in a null byte, but libpq expects one.
    std::string text(sql);
    // No parameter types are given, so the server infers them, and values travel as text. This
    // call accepts only a single statement.
    PgResultPtr result(PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0));
    auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        return fail(pg_error(conn_, result.get()));
    }
    return to_query_result(result.get());
}

QueryResult to_query_result(const PGresult* result) {
    QueryResult out;
    const int columns = PQnfields(result);
    const int rows = PQntuples(result);
    out.columns.reserve(columns);
    for (int c = 0; c < columns; ++c) out.columns.emplace_back(PQfname(result, c));
    out.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        DbRow row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // PQgetvalue returns an empty string for NULL as well, so only this test tells the two
            // apart.
            if (PQgetisnull(result, r, c)) {
                row.emplace_back(std::nullopt);
            } else {
                row.emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
            }
        }
        out.rows.push_back(std::move(row));
    }
    // libpq gives the count as text: "3" after an update of three rows, and an empty string for
    // commands without a count, such as BEGIN, which leaves the default in place.
    const char* affected = PQcmdTuples(const_cast<PGresult*>(result));
    if (affected && *affected) out.affected = std::atoll(affected);
    return out;
}

DbError pg_error(PGconn* conn, const PGresult* result) {
    auto field = [&](int code) -> std::optional<std::string> {
        if (!result) return std::nullopt;
        const char* value = PQresultErrorField(result, code);
        if (!value) return std::nullopt;
        return std::string(value);
    };
    DbError error;
    error.sqlstate = field(PG_DIAG_SQLSTATE).value_or("");
    error.message = field(PG_DIAG_MESSAGE_PRIMARY).value_or("");
    error.detail = field(PG_DIAG_MESSAGE_DETAIL);
    error.hint = field(PG_DIAG_MESSAGE_HINT);
    error.constraint = field(PG_DIAG_CONSTRAINT_NAME);
    // A unique violation on a live connection keeps its 23505. A server shutdown that also cost
    // the connection is rewritten to 08006, and so is a null result, for which every field above
    // came back empty.
    if (error.sqlstate.empty() || PQstatus(conn) != CONNECTION_OK) {
        // No SQLSTATE means libpq itself failed, which in practice is a broken connection.
        if (PQstatus(conn) != CONNECTION_OK || error.sqlstate.empty()) error.sqlstate = "08006";
        if (error.message.empty()) {
            error.message = PQerrorMessage(conn);
            while (!error.message.empty() && error.message.back() == '\n') error.message.pop_back();
        }
    }
    return error;
}

// PQexec takes several statements at once and stops at the first that fails, whose error is the
// result seen here. An empty query counts as success, so a file holding only comments can be
// applied.
Result<void, DbError> pg_run_script(PGconn* conn, const std::string& sql) {
    PgResultPtr result(PQexec(conn, sql.c_str()));
    auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        return fail(pg_error(conn, result.get()));
    }
    return {};
}

}  // namespace velmora::server
