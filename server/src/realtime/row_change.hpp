#pragma once
// One committed row change as logical decoding (wal2json, format version 2) reports it, and the
// parsing of that plugin's output lines.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmora/result.hpp"

namespace velmora::server::realtime {

struct ColumnValue {
    std::string name;
    std::string type;      // as the catalogue prints it: "integer", "timestamp with time zone"
    nlohmann::json value;  // numbers and booleans native, everything else as PostgreSQL's text
};

enum class ChangeKind { Insert, Update, Delete };

struct RowChange {
    ChangeKind kind = ChangeKind::Insert;
    std::string schema;
    std::string table;
    std::vector<ColumnValue> columns;        // the new row (inserts and updates)
    std::vector<ColumnValue> identity;       // the old row's replica identity (updates and deletes)
    std::vector<std::string> primary_key;    // names of the key columns
    std::string commit_timestamp;            // ISO 8601 in UTC, from the transaction's start line
    unsigned long long transaction_id = 0;   // the writing transaction's 32-bit id, 0 when unknown

    // The value of `column` in the new row, or in the old identity for deletes.
    const ColumnValue* find(std::string_view column) const;
    // The key columns with their values (from the new row, else from the identity).
    std::vector<ColumnValue> key_values() const;
};

struct TransactionBegin {
    std::string timestamp;  // ISO 8601 in UTC
    unsigned long long transaction_id = 0;
};
struct TransactionCommit {};

using WalLine = std::variant<TransactionBegin, TransactionCommit, RowChange>;

// The prefix of the transactional logical-decoding messages that carry a row to deliver as an
// insert (see app_private.emit_realtime_insert).
inline constexpr std::string_view kInsertMessagePrefix = "velmora.realtime.insert";

// Parses one output line of wal2json format version 2. Lines of other actions (truncate, other
// messages) come back as nullopt and are skipped; an insert message comes back as its insert.
Result<std::optional<WalLine>, std::string> parse_wal_line(std::string_view text);

// "2026-01-31 08:05:09.123456+00" → "2026-01-31T08:05:09.123Z"
std::string iso_timestamp(std::string_view postgres_text);

// The short type names the client library converts by ("int4", "timestamptz", "_text").
std::string client_type_name(std::string_view catalogue_type);

// A value as PostgreSQL's text form, for binding it as a query parameter.
std::optional<std::string> value_text(const nlohmann::json& value);

const char* change_kind_name(ChangeKind kind);

}  // namespace velmora::server::realtime
