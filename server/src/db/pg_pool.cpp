#include "db/pg_pool.hpp"

namespace velmora::server {

PgPool::PgPool(std::string conninfo, std::size_t max_connections,
               std::chrono::milliseconds acquire_timeout)
    : conninfo_(std::move(conninfo)),
      max_connections_(max_connections == 0 ? 1 : max_connections),
      acquire_timeout_(acquire_timeout) {}

Result<PgConnPtr, DbError> PgPool::acquire() {
    std::unique_lock lock(mutex_);
    bool ready = available_.wait_for(lock, acquire_timeout_, [&] {
        return !idle_.empty() || open_ < max_connections_;
    });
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
        available_.notify_one();
        return fail(conn.error());
    }
    return std::move(conn).value();
}

void PgPool::release(PgConnPtr conn) {
    std::lock_guard lock(mutex_);
    if (conn && PQstatus(conn.get()) == CONNECTION_OK &&
        PQtransactionStatus(conn.get()) == PQTRANS_IDLE) {
        idle_.push_back(std::move(conn));
    } else {
        --open_;  // dropped: a broken or confused connection is never reused
    }
    available_.notify_one();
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

}  // namespace velmora::server
