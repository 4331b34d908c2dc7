#include "realtime/row_access.hpp"

#include "rest/sql_builder.hpp"

namespace velmora::server::realtime {
namespace {

Result<void, DbError> become(Transaction& tx, const Subscriber& subscriber) {
    auto session = rest::session_statement(subscriber.role, subscriber.claims.dump(), "GET", "/realtime/v1", "{}");
    auto switched = tx.exec(session.sql, session.params);
    if (!switched) return fail(switched.error());
    return {};
}

std::string table_name(const std::string& schema, const std::string& table) {
    return rest::quote_identifier(schema) + "." + rest::quote_identifier(table);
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

Result<bool, DbError> row_readable(Database& database, const Subscriber& subscriber, const RowChange& change) {
    auto key = change.key_values();
    if (key.empty() || key.size() != change.primary_key.size()) return false;
    bool readable = false;
    auto checked = database.transaction([&](Transaction& tx) -> Result<void, DbError> {
        if (auto switched = become(tx, subscriber); !switched) return switched;
        std::string sql = "SELECT 1 FROM " + table_name(change.schema, change.table) + " WHERE ";
        DbParams params;
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (i) sql += " AND ";
            sql += rest::quote_identifier(key[i].name) + " = $" + std::to_string(i + 1);
            params.push_back(value_text(key[i].value));
        }
        auto found = tx.exec(sql, params);
        if (!found) {
            // No right to read the table at all is an answer, not a failure.
            if (found.error().sqlstate == "42501") return {};
            return fail(found.error());
        }
        readable = !found->rows.empty();
        return {};
    });
    if (!checked) return fail(checked.error());
    return readable;
}

}  // namespace velmora::server::realtime
