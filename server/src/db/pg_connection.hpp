#pragma once
// Thin RAII ownership of libpq handles and the translation of libpq failures into DbError.

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "db/database.hpp"

namespace velmora::server {

struct PgConnDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgConnPtr = std::unique_ptr<PGconn, PgConnDeleter>;
using PgResultPtr = std::unique_ptr<PGresult, PgResultDeleter>;

// Opens a connection; a failure is reported as the connection-lost class 08006.
Result<PgConnPtr, DbError> pg_connect(const std::string& conninfo);

// The error of a failed result, or of the connection when there is no result at all.
DbError pg_error(PGconn* conn, const PGresult* result);

// Runs a script of one or more statements without parameters (bootstrap and migration files).
Result<void, DbError> pg_run_script(PGconn* conn, const std::string& sql);

}  // namespace velmora::server
