#include "db/pg_pool.hpp"

#include <algorithm>

#include "db/pg_pipeline.hpp"

namespace velmora::server {

PgPool::PgPool(std::string conninfo, std::size_t max_connections,
               std::chrono::milliseconds acquire_timeout)
    : conninfo_(std::move(conninfo)),
      max_connections_(max_connections == 0 ? 1 : max_connections),
      acquire_timeout_(acquire_timeout) {}

Result<PgConnPtr, DbError> PgPool::acquire() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    waiting_.push_back(ticket);
    bool ready = available_.wait_for(lock, acquire_timeout_, [&] {
        return waiting_.front() == ticket && (!idle_.empty() || open_ < max_connections_);
    });
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
    // The next in line may be able to go now (or may have been waiting behind this caller).
    available_.notify_all();
    if (!ready) return fail(DbError{"53300", "No database connection became free in time", std::nullopt, std::nullopt});
    if (!idle_.empty()) {
        PgConnPtr conn = std::move(idle_.back());
        idle_.pop_back();
        return conn;
    }
    ++open_;
    lock.unlock();
    auto conn = pg_connect(conninfo_);
    if (!conn) {
        lock.lock();
        --open_;
        available_.notify_all();
        return fail(conn.error());
    }
    return std::move(conn).value();
}

void PgPool::release(PgConnPtr conn) {
    std::lock_guard lock(mutex_);
    if (conn && PQstatus(conn.get()) == CONNECTION_OK &&
        PQtransactionStatus(conn.get()) == PQTRANS_IDLE && PQpipelineStatus(conn.get()) == PQ_PIPELINE_OFF) {
        idle_.push_back(std::move(conn));
    } else {
        --open_;  // dropped: a broken or confused connection is never reused
    }
    available_.notify_all();
}

Result<void, DbError> PgPool::transaction(
    const std::function<Result<void, DbError>(Transaction&)>& work) {
    PgConnPtr conn;
    // Idle connections may have been cut while they waited (a database restart cuts them all);
    // each one found dead is dropped and the next tried, so callers see the outage only while it
    // lasts.
    for (std::size_t attempt = 0;; ++attempt) {
        auto acquired = acquire();
        if (!acquired) return fail(acquired.error());
        conn = std::move(acquired).value();
        PgSession probe(conn.get());
        auto begun = probe.exec("BEGIN", {});
        if (begun) break;
        conn.reset();
        release(nullptr);
        if (!begun.error().connection_lost() || attempt >= max_connections_) return fail(begun.error());
    }
    PgSession tx(conn.get());
    auto outcome = work(tx);
    if (!outcome) {
        PgResultPtr rollback(PQexec(conn.get(), "ROLLBACK"));
        release(std::move(conn));
        return outcome;
    }
    auto committed = tx.exec("COMMIT", {});
    release(std::move(conn));
    if (!committed) return fail(committed.error());
    return {};
}

Result<QueryResult, DbError> PgPool::run_statements(const std::vector<DbStatement>& statements,
                                                    const KeepResult& keep) {
    // As with transaction(): a connection found dead before the database began anything is
    // dropped and the batch goes to the next one, so callers see an outage only while it lasts.
    for (std::size_t attempt = 0;; ++attempt) {
        auto acquired = acquire();
        if (!acquired) return fail(acquired.error());
        PgConnPtr conn = std::move(acquired).value();
        auto outcome = run_pipelined(conn.get(), statements, keep);
        const bool retry = !outcome.begun && !outcome.result && outcome.result.error().connection_lost() &&
                           attempt < max_connections_;
        release(std::move(conn));
        if (!retry) return std::move(outcome.result);
    }
}

}  // namespace velmora::server
