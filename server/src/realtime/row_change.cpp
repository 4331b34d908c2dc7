/*
 * Turns wal2json output lines into typed transaction markers and row changes, and converts their
 * values into the forms that clients and queries use. parse_wal_line picks the result by the
 * action letter, and row actions pass their three column lists through read_columns. A broken line
 * gives an error, while an action of no interest gives an empty optional. A row's commit time and
 * transaction id keep their defaults here, because they arrive on the separate begin line.
 */
#include "realtime/row_change.hpp"

#include <array>
#include <utility>

namespace velmora::server::realtime {
namespace {

// A null list counts as empty, but an entry without a string name fails the whole line. Without
// with_values, as for the key list, each value stays null.
Result<std::vector<ColumnValue>, std::string> read_columns(const nlohmann::json& list, bool with_values) {
    std::vector<ColumnValue> columns;
    if (list.is_null()) return columns;
    if (!list.is_array()) return fail(std::string("column list is not an array"));
    for (const auto& item : list) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) {
            return fail(std::string("column without a name"));
        }
        ColumnValue column;
        column.name = item["name"].get<std::string>();
        if (item.contains("type") && item["type"].is_string()) column.type = item["type"].get<std::string>();
        if (with_values) column.value = item.contains("value") ? item["value"] : nlohmann::json(nullptr);
        columns.push_back(std::move(column));
    }
    return columns;
}

}  // namespace

// Returns a pointer into this object's own list, valid only while that list is unchanged. A null
// pointer means the column was not reported, which is different from a column whose value is JSON
// null.
const ColumnValue* RowChange::find(std::string_view column) const {
    const auto& row = kind == ChangeKind::Delete ? identity : columns;
    for (const auto& value : row) {
        if (value.name == column) return &value;
    }
    return nullptr;
}

// The new row wins over the old identity, so an update that changes a key from 4 to 5 yields 5. A
// key column found in neither is left out, so the result can be shorter than primary_key.
std::vector<ColumnValue> RowChange::key_values() const {
    std::vector<ColumnValue> out;
    for (const auto& name : primary_key) {
        const ColumnValue* found = nullptr;
        for (const auto* row : {&columns, &identity}) {
            for (const auto& value : *row) {
                if (value.name == name) found = &value;
            }
            if (found) break;
        }
        if (found) out.push_back(*found);
    }
    return out;
}

Result<std::optional<WalLine>, std::string> parse_wal_line(std::string_view text) {
    // With exceptions turned off, unparsable text comes back as a discarded value, which the next
    // test catches.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("action") || !json["action"].is_string()) {
        return fail(std::string("not a wal2json line"));
    }
    const std::string action = json["action"].get<std::string>();
    if (action == "B") {
        TransactionBegin begin;
        if (json.contains("xid") && json["xid"].is_number_unsigned()) begin.transaction_id = json["xid"].get<unsigned long long>();
        if (json.contains("timestamp") && json["timestamp"].is_string()) {
            begin.timestamp = iso_timestamp(json["timestamp"].get<std::string>());
        }
        return std::optional<WalLine>{std::move(begin)};
    }
    if (action == "C") return std::optional<WalLine>{TransactionCommit{}};
    if (action == "M") {
        // A row the database announces as inserted again (a scheduled post at its time), written
        // by app_private.emit_realtime_insert in wal2json's own shape. Only the database owner's
        // code writes into the log; the row is still checked for each subscriber like any insert.
        if (json.value("prefix", std::string()) != kInsertMessagePrefix || !json.value("transactional", false) ||
            !json.contains("content") || !json["content"].is_string()) {
            return std::optional<WalLine>{};
        }
        // The content is itself a complete line, so the same parser reads it. Anything but an
        // insert inside is an error, not a skip.
        auto inner = parse_wal_line(json["content"].get<std::string>());
        if (!inner) return fail(inner.error());
        if (!*inner || !std::holds_alternative<RowChange>(**inner) ||
            std::get<RowChange>(**inner).kind != ChangeKind::Insert) {
            return fail(std::string("an insert message that is not an insert"));
        }
        return inner;
    }
    if (action != "I" && action != "U" && action != "D") return std::optional<WalLine>{};

    RowChange change;
    change.kind = action == "I" ? ChangeKind::Insert : action == "U" ? ChangeKind::Update : ChangeKind::Delete;
    if (!json.contains("schema") || !json["schema"].is_string() || !json.contains("table") || !json["table"].is_string()) {
        return fail(std::string("change without schema or table"));
    }
    change.schema = json["schema"].get<std::string>();
    change.table = json["table"].get<std::string>();
    // The null default lets read_columns return an empty list for whichever list the action does
    // not carry.
    auto columns = read_columns(json.value("columns", nlohmann::json()), true);
    if (!columns) return fail(columns.error());
    auto identity = read_columns(json.value("identity", nlohmann::json()), true);
    if (!identity) return fail(identity.error());
    auto key = read_columns(json.value("pk", nlohmann::json()), false);
    if (!key) return fail(key.error());
    change.columns = std::move(columns).value();
    change.identity = std::move(identity).value();
    for (auto& column : *key) change.primary_key.push_back(std::move(column.name));
    return std::optional<WalLine>{std::move(change)};
}

// Cuts to milliseconds without rounding: ".5+00" becomes ".500", ".123987+00" becomes ".123", and
// a missing fraction becomes ".000". The offset is dropped and replaced by "Z", so the input has
// to be in UTC.
std::string iso_timestamp(std::string_view text) {
    // PostgreSQL prints "YYYY-MM-DD HH:MM:SS[.ffffff]+00" in UTC sessions.
    std::string out(text.substr(0, 19));
    if (out.size() == 19) out[10] = 'T';
    // substr throws when the start lies past the end, so the start is capped for short text.
    std::string_view rest = text.substr(std::min<std::size_t>(19, text.size()));
    std::string fraction = ".000";
    if (rest.starts_with('.')) {
        std::size_t digits = 1;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
        fraction = std::string(rest.substr(0, std::min<std::size_t>(digits, 4)));
        while (fraction.size() < 4) fraction += '0';
    }
    return out + fraction + "Z";
}

// Strips the modifier first and the array suffix second, each by calling itself again.
// "timestamp(3) with time zone" loses "(3)" and gives "timestamptz"; "character varying(20)[]"
// becomes "character varying[]" and then "_varchar". A name that is not in the table comes back
// unchanged.
std::string client_type_name(std::string_view type) {
    if (auto open = type.find('('); open != std::string_view::npos) {
        auto close = type.find(')', open);
        std::string without(type.substr(0, open));
        if (close != std::string_view::npos) without += type.substr(close + 1);
        return client_type_name(without);
    }
    if (type.ends_with("[]")) return "_" + client_type_name(type.substr(0, type.size() - 2));
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kNames = {{
        {"integer", "int4"}, {"bigint", "int8"}, {"smallint", "int2"}, {"boolean", "bool"},
        {"real", "float4"}, {"double precision", "float8"}, {"character varying", "varchar"},
        {"character", "bpchar"}, {"timestamp with time zone", "timestamptz"},
        {"timestamp without time zone", "timestamp"}, {"time with time zone", "timetz"},
        {"time without time zone", "time"}, {"bit varying", "varbit"},
    }};
    for (const auto& [long_name, short_name] : kNames) {
        if (type == long_name) return std::string(short_name);
    }
    return std::string(type);
}

// Strings are returned as they are because dump() would add JSON quotes; 42 gives "42" and true
// gives "true". Null becomes nullopt, which keeps it apart from an empty string.
std::optional<std::string> value_text(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

const char* change_kind_name(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Insert: return "INSERT";
        case ChangeKind::Update: return "UPDATE";
        case ChangeKind::Delete: return "DELETE";
    }
    return "INSERT";
}

}  // namespace velmora::server::realtime
