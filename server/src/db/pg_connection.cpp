#include "db/pg_connection.hpp"

namespace velmora::server {

Result<PgConnPtr, DbError> pg_connect(const std::string& conninfo) {
    PgConnPtr conn(PQconnectdb(conninfo.c_str()));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        std::string message = conn ? PQerrorMessage(conn.get()) : "out of memory";
        while (!message.empty() && message.back() == '\n') message.pop_back();
        return fail(DbError{"08006", message, std::nullopt, std::nullopt});
    }
    return conn;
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

Result<void, DbError> pg_run_script(PGconn* conn, const std::string& sql) {
    PgResultPtr result(PQexec(conn, sql.c_str()));
    auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        return fail(pg_error(conn, result.get()));
    }
    return {};
}

}  // namespace velmora::server
