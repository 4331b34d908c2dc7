#include "realtime/row_access.hpp"

#include <chrono>
#include <thread>

#include "rest/sql_builder.hpp"

namespace velmora::server::realtime {
namespace {

// Takes on the subscriber's role and claims. The channel's topic is set as `realtime.topic`, so
// that a policy can hold back rows from one kind of channel (a quiet member's notifications).
Result<void, DbError> become(Transaction& tx, const Subscriber& subscriber, const std::string& topic = {}) {
    auto session = rest::session_statement(subscriber.role, subscriber.claims.dump(), "GET", "/realtime/v1", "{}");
    session.sql += ", set_config('realtime.topic', $" + std::to_string(session.params.size() + 1) + ", true)";
    session.params.push_back(topic);
    auto switched = tx.exec(session.sql, session.params);
    if (!switched) return fail(switched.error());
    return {};
}

std::string table_name(const std::string& schema, const std::string& table) {
    return rest::quote_identifier(schema) + "." + rest::quote_identifier(table);
}

constexpr int kVisibilityAttempts = 500;
constexpr auto kVisibilityPause = std::chrono::milliseconds(2);

// True when the transaction with the 32-bit id in parameter $n is visible to this statement's
// snapshot (always true for id 0, which means unknown). The id is widened to 64 bits with the
// epoch of the snapshot's horizon: an id above the horizon's low half belongs to the epoch before.
std::string visible_sql(std::size_t n) {
    const std::string id = "$" + std::to_string(n) + "::bigint";
    return "(" + id + " = 0 OR (SELECT pg_visible_in_snapshot(((CASE WHEN " + id +
           " <= (h & 4294967295) THEN h >> 32 ELSE (h >> 32) - 1 END) << 32 | " + id +
           ")::text::xid8, pg_current_snapshot()) FROM (SELECT pg_snapshot_xmax(pg_current_snapshot())::text::bigint AS h) s))";
}

}  // namespace

Result<void, std::string> check_bindings_readable(Database& database, const Subscriber& subscriber,
                                                  const std::vector<Binding>& bindings) {
    std::string reason;
    auto checked = database.transaction([&](Transaction& tx) -> Result<void, DbError> {
        if (auto switched = become(tx, subscriber); !switched) return switched;
        for (const auto& binding : bindings) {
            if (binding.schema != "public") {
                reason = "Only the public schema can be subscribed to";
                return fail(DbError{"42501", reason, {}, {}});
            }
            // Names are quoted, so a hostile name can only fail to resolve. The query reads no
            // rows; it fails when the table, the filter's column or the right to read is missing.
            std::string column = binding.filter ? rest::quote_identifier(binding.filter->column) : "1";
            auto probe = tx.exec("SELECT " + column + " FROM " + table_name(binding.schema, binding.table) + " WHERE false");
            if (!probe) {
                reason = "Unable to subscribe to changes of \"" + binding.table + "\": " + probe.error().message;
                return fail(probe.error());
            }
        }
        return {};
    });
    if (checked) return {};
    if (reason.empty()) reason = "Unable to subscribe to changes: " + checked.error().message;
    return fail(reason);
}

Result<bool, DbError> row_readable(Database& database, const Subscriber& subscriber, const RowChange& change,
                                   const std::string& topic) {
    auto key = change.key_values();
    if (key.empty() || key.size() != change.primary_key.size()) return false;
    // The log hands a commit on as soon as it is written, a moment before other sessions can see
    // it. So the same statement asks whether the writing transaction is visible yet, and the
    // question is asked again until it is; otherwise a fresh row would look unreadable and its
    // change would be lost.
    std::string sql = "SELECT " + visible_sql(key.size() + 1) + ", EXISTS (SELECT 1 FROM " +
                      table_name(change.schema, change.table) + " WHERE ";
    DbParams params;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i) sql += " AND ";
        sql += rest::quote_identifier(key[i].name) + " = $" + std::to_string(i + 1);
        params.push_back(value_text(key[i].value));
    }
    sql += ")";
    params.push_back(std::to_string(change.transaction_id));

    bool readable = false;
    bool visible = false;
    auto checked = database.transaction([&](Transaction& tx) -> Result<void, DbError> {
        if (auto switched = become(tx, subscriber, topic); !switched) return switched;
        for (int attempt = 0; attempt < kVisibilityAttempts && !visible; ++attempt) {
            if (attempt) std::this_thread::sleep_for(kVisibilityPause);
            auto found = tx.exec(sql, params);
            if (!found) {
                // No right to read the table at all is an answer, not a failure.
                if (found.error().sqlstate != "42501") return fail(found.error());
                visible = true;
                return {};
            }
            const auto& row = found->rows.front();
            visible = row[0].value_or("t") == "t";
            readable = visible && row[1].value_or("f") == "t";
        }
        return {};
    });
    if (!checked) return fail(checked.error());
    if (!visible) return fail(DbError{"", "the writing transaction did not become visible", {}, {}});
    return readable;
}

}  // namespace velmora::server::realtime
