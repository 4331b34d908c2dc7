#pragma once
// A channel's `postgres_changes` bindings: which table and event a subscriber wants, narrowed by
// at most one filter `column=op.value`, and the test of a row change against them.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "realtime/row_change.hpp"
#include "velmora/result.hpp"

namespace velmora::server::realtime {

enum class FilterOp { Eq, Neq, Lt, Lte, Gt, Gte, In };

struct BindingFilter {
    std::string column;
    FilterOp op = FilterOp::Eq;
    std::vector<std::string> values;  // one value, or the list of `in`
};

struct Binding {
    long long id = 0;       // assigned by the server, echoed in the join reply and in every change
    std::string event;      // "*", "INSERT", "UPDATE" or "DELETE"
    std::string schema;
    std::string table;
    std::optional<std::string> filter_text;  // as sent, echoed back unchanged
    std::optional<BindingFilter> filter;

    // The entry of the join reply: the request's own fields plus the id.
    nlohmann::json reply_entry() const;
};

// Parses the `postgres_changes` list of a join; ids are not yet assigned.
Result<std::vector<Binding>, std::string> parse_bindings(const nlohmann::json& list);

// "conversation_id=eq.42", "id=in.(1,2,3)"
Result<BindingFilter, std::string> parse_binding_filter(const std::string& text);

// True when the change is of the binding's table and event and its row passes the filter.
// For deletes the filter is tested against the old row's replica identity.
bool binding_matches(const Binding& binding, const RowChange& change);

// The filter alone, against a column value (numbers compare as numbers, other values as text).
bool filter_accepts(const BindingFilter& filter, const nlohmann::json& value);

}  // namespace velmora::server::realtime
