#pragma once
// The database as the services see it: transactions on pooled connections, values as text
// (PostgreSQL's text format), every value a bound parameter. Blocking: call from worker threads.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/result.hpp"

namespace velmora::server {

struct DbError {
    std::string sqlstate;  // "23505", …; "08006" when the connection is gone
    std::string message;
    std::optional<std::string> detail;
    std::optional<std::string> hint;
    std::optional<std::string> constraint = std::nullopt;  // the constraint a refusal names, never shown to callers

    bool connection_lost() const { return sqlstate.rfind("08", 0) == 0 || sqlstate.rfind("57P", 0) == 0; }
};

using DbValue = std::optional<std::string>;  // nullopt is SQL NULL
using DbParams = std::vector<DbValue>;
using DbRow = std::vector<DbValue>;

struct QueryResult {
    std::vector<std::string> columns;
    std::vector<DbRow> rows;
    long long affected = 0;  // rows affected by INSERT/UPDATE/DELETE
};

class Transaction {
public:
    virtual ~Transaction() = default;
    // Runs one statement with $1… parameters bound as text.
    virtual Result<QueryResult, DbError> exec(std::string_view sql, const DbParams& params = {}) = 0;
};

// One statement with its parameters, for a batch sent in one exchange.
struct DbStatement {
    std::string sql;
    DbParams params;
};

// Decides from the last statement's result whether its transaction commits (true) or rolls back.
using KeepResult = std::function<bool(const QueryResult&)>;

class Database {
public:
    virtual ~Database() = default;
    // Runs the statements in order in one transaction and answers the last one's result. They
    // travel to the database together with BEGIN, and with COMMIT when there is no `keep`, so a
    // request costs one round trip (two with `keep`, which sees the result before the commit).
    // When `keep` answers false the transaction rolls back and the result is still answered.
    virtual Result<QueryResult, DbError> run_statements(const std::vector<DbStatement>& statements,
                                                        const KeepResult& keep = {}) = 0;
    // Runs `work` in one transaction on a pooled connection; commits when it succeeds and rolls
    // back when it fails. A lost connection is replaced by a new one on the next call.
    virtual Result<void, DbError> transaction(
        const std::function<Result<void, DbError>(Transaction&)>& work) = 0;
};

}  // namespace velmora::server
