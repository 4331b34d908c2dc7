#pragma once
// Thin RAII ownership of libpq handles and the translation of libpq failures into DbError.

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// Connection parameters as keyword and value, as libpq takes them apart.
using ConnParams = std::vector<std::pair<std::string, std::string>>;

// The parameters a connection string sets, in either of libpq's forms (a postgresql:// URL or
// keyword=value pairs); a string libpq cannot read is an error naming why.
Result<ConnParams, std::string> parse_conninfo(const std::string& conninfo);

// Opens a connection from parameters (no value is read as a connection string itself).
Result<PgConnPtr, DbError> pg_connect(const ConnParams& params);

// Runs statements on one connection; whoever holds it begins and ends any transaction.
class PgSession final : public Transaction {
public:
    explicit PgSession(PGconn* conn) : conn_(conn) {}
    Result<QueryResult, DbError> exec(std::string_view sql, const DbParams& params = {}) override;

private:
    PGconn* conn_;
};

// The rows, column names and affected count of a successful result.
QueryResult to_query_result(const PGresult* result);

// The error of a failed result, or of the connection when there is no result at all.
DbError pg_error(PGconn* conn, const PGresult* result);

// Runs a script of one or more statements without parameters (bootstrap and migration files).
Result<void, DbError> pg_run_script(PGconn* conn, const std::string& sql);

}  // namespace velmora::server
