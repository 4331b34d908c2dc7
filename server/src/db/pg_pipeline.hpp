#pragma once
// One transaction sent to the database in a single exchange with libpq's pipeline mode: BEGIN,
// the statements and, when the caller needs no say, COMMIT, followed by one Sync. PostgreSQL runs
// them in order and skips everything after the first failure up to the Sync, so a failed
// statement leaves an aborted transaction that is rolled back before the connection is reused.

#include <vector>

#include "db/pg_connection.hpp"

namespace velmora::server {

struct PipelineOutcome {
    Result<QueryResult, DbError> result;  // the last statement's result, or the first error
    bool begun = false;                   // the database answered BEGIN: work may have run
};

// Runs the batch on an idle connection and leaves it idle again (outside any transaction, out of
// pipeline mode) unless the connection broke. With `keep`, COMMIT or ROLLBACK follows once the
// result has been seen.
PipelineOutcome run_pipelined(PGconn* conn, const std::vector<DbStatement>& statements, const KeepResult& keep);

}  // namespace velmora::server
