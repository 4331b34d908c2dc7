/*
 * Queues a whole transaction on one connection, then reads the answers back and matches them to
 * the commands by counting. Without keep, COMMIT travels in the batch. With keep, the transaction
 * stays open until the callback has seen the last result. Some failures return with the connection
 * broken or still in pipeline mode, and PgPool::release drops such a connection by checking its
 * state.
 */
#include "db/pg_pipeline.hpp"

namespace velmora::server {

namespace {

DbError connection_error(PGconn* conn) { return pg_error(conn, nullptr); }

// Only queues the statement, so true does not mean that it ran. Its errors arrive later, with the
// results.
bool send(PGconn* conn, const std::string& sql, const DbParams& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
    return PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0) == 1;
}

// Ends whatever transaction a failure left open; a connection that cannot is left broken for the
// pool to drop.
void roll_back(PGconn* conn) {
    // Any state but idle counts, including a transaction that an error has already aborted.
    if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) != PQTRANS_IDLE) {
        PgResultPtr done(PQexec(conn, "ROLLBACK"));
    }
}

}  // namespace

PipelineOutcome run_pipelined(PGconn* conn, const std::vector<DbStatement>& statements, const KeepResult& keep) {
    PipelineOutcome outcome{fail(DbError{"08006", "the batch was not run", std::nullopt, std::nullopt}), false};
    // A connection the server closed while it sat idle shows it here without a round trip.
    if (PQconsumeInput(conn) == 0 || PQstatus(conn) != CONNECTION_OK || PQenterPipelineMode(conn) != 1) {
        outcome.result = fail(connection_error(conn));
        return outcome;
    }
    const DbParams none;
    bool sent = send(conn, "BEGIN", none);
    // After one failed send nothing more is queued, so the batch never goes on past a gap.
    for (const auto& statement : statements) sent = sent && send(conn, statement.sql, statement.params);
    const bool commit_here = !keep;
    if (commit_here) sent = sent && send(conn, "COMMIT", none);
    sent = sent && PQpipelineSync(conn) == 1;
    if (!sent) {
        outcome.result = fail(connection_error(conn));
        return outcome;  // the connection is unusable; the pool drops it
    }

    // Results arrive command by command, each closed by a null; the Sync closes the batch.
    std::size_t command = 0;
    std::optional<DbError> first_error;
    std::optional<QueryResult> last;
    bool synced = false;
    // One null ends each command, so a second in a row means that nothing is left to read although
    // the Sync never came. Stopping there keeps the loop from running forever.
    for (std::size_t nulls_in_a_row = 0; !synced;) {
        PgResultPtr result(PQgetResult(conn));
        if (!result) {
            if (PQstatus(conn) != CONNECTION_OK || ++nulls_in_a_row > 1) {
                outcome.result = fail(connection_error(conn));
                return outcome;
            }
            // BEGIN is command 0 and the statements follow from 1. With two statements the last is
            // command 2, equal to statements.size(), and a COMMIT in the batch is command 3. An
            // empty batch takes the result of BEGIN as its last.
            ++command;
            continue;
        }
        nulls_in_a_row = 0;
        switch (PQresultStatus(result.get())) {
            case PGRES_PIPELINE_SYNC:
                synced = true;
                break;
            case PGRES_COMMAND_OK:
            case PGRES_TUPLES_OK:
                // PgPool::run_statements sends a batch again only while this is false, so that
                // work which may have run is not repeated.
                if (command == 0) outcome.begun = true;
                if (command == statements.size()) last = to_query_result(result.get());
                break;
            // Commands skipped after a failure arrive like this and carry no error of their own.
            case PGRES_PIPELINE_ABORTED:
                break;
            default:
                if (!first_error) first_error = pg_error(conn, result.get());
                break;
        }
    }
    // Has to come before any PQexec below, which libpq refuses in pipeline mode.
    PQexitPipelineMode(conn);

    // An error counts even when the last statement succeeded, for example when COMMIT fails on a
    // deferred constraint.
    if (first_error || !last) {
        roll_back(conn);
        outcome.result = fail(first_error.value_or(connection_error(conn)));
        return outcome;
    }
    if (!commit_here) {
        // keep runs while the transaction is open and holds its locks. When it declines, the work
        // is rolled back but the result is still returned to the caller.
        const bool kept = keep(*last);
        PgResultPtr ended(PQexec(conn, kept ? "COMMIT" : "ROLLBACK"));
        auto status = ended ? PQresultStatus(ended.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK) {
            outcome.result = fail(pg_error(conn, ended.get()));
            roll_back(conn);
            return outcome;
        }
    }
    outcome.result = std::move(*last);
    return outcome;
}

}  // namespace velmora::server
