#pragma once
// A bounded pool of libpq connections implementing Database. Connections are opened on demand
// up to the bound; a caller waits (for a while) when all are busy, and waiting callers are served
// in the order they came, so a busy pool queues fairly instead of letting a lucky thread win
// again and again. A connection that broke is dropped, so the next transaction opens a fresh one
// and the server heals when the database comes back.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "db/pg_connection.hpp"

namespace velmora::server {

class PgPool final : public Database {
public:
    PgPool(std::string conninfo, std::size_t max_connections,
           std::chrono::milliseconds acquire_timeout = std::chrono::seconds(10));

    Result<void, DbError> transaction(
        const std::function<Result<void, DbError>(Transaction&)>& work) override;

    Result<QueryResult, DbError> run_statements(const std::vector<DbStatement>& statements,
                                                const KeepResult& keep = {}) override;

private:
    Result<PgConnPtr, DbError> acquire();
    void release(PgConnPtr conn);

    std::string conninfo_;
    std::size_t max_connections_;
    std::chrono::milliseconds acquire_timeout_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<PgConnPtr> idle_;
    std::size_t open_ = 0;  // idle plus lent out
    std::deque<std::uint64_t> waiting_;  // tickets of callers waiting, first come first served
    std::uint64_t next_ticket_ = 0;
};

}  // namespace velmora::server
