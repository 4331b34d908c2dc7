/*
 * Turns the change subscriptions of a join request into bindings and tests row changes against
 * them. Parsing borrows the REST filter grammar, then narrows it to the operators in one table, so
 * a filter that parses here always has an evaluation below. Matching goes from schema, table and
 * event to the filter, which looks up one column and compares its value. Errors come back as text,
 * and one bad entry rejects the whole list.
 */
#include "realtime/binding.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "rest/query_parser.hpp"

namespace velmora::server::realtime {
namespace {

// The gate for operators: one that the REST parser knows but this table lacks is refused. A new
// entry also needs its case in filter_accepts.
constexpr std::array<std::pair<rest::FilterOperator, FilterOp>, 7> kOperators = {{
    {rest::FilterOperator::Eq, FilterOp::Eq}, {rest::FilterOperator::Neq, FilterOp::Neq},
    {rest::FilterOperator::Lt, FilterOp::Lt}, {rest::FilterOperator::Lte, FilterOp::Lte},
    {rest::FilterOperator::Gt, FilterOp::Gt}, {rest::FilterOperator::Gte, FilterOp::Gte},
    {rest::FilterOperator::In, FilterOp::In},
}};

std::optional<double> as_number(std::string_view text) {
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be a number: "42" passes, while "42abc" leaves characters over and
    // gives no value.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

// Negative, zero or positive as the row value orders before, with or after the filter value.
int compare(const nlohmann::json& value, const std::string& operand) {
    if (value.is_number()) {
        // The row value's type decides. The number 10 against "9" is greater, but the string "10"
        // against "9" compares as text and is less. A number against an operand that is not
        // numeric also falls through to text.
        if (auto number = as_number(operand)) {
            double left = value.get<double>();
            return left < *number ? -1 : left > *number ? 1 : 0;
        }
    }
    // Strings are taken without JSON quotes; other values use their JSON form, so a boolean
    // compares as "true" or "false".
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    return text.compare(operand);
}

}  // namespace

nlohmann::json Binding::reply_entry() const {
    nlohmann::json entry{{"id", id}, {"event", event}, {"schema", schema}, {"table", table}};
    if (filter_text) entry["filter"] = *filter_text;
    return entry;
}

Result<BindingFilter, std::string> parse_binding_filter(const std::string& text) {
    auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return fail("filter \"" + text + "\" must be column=operator.value");
    // Splits at the first "=", so later ones stay in the value. "conversation_id=eq.42" gives the
    // column conversation_id and the condition "eq.42".
    rest::FieldRef field{text.substr(0, equals), {}};
    auto condition = rest::parse_condition(field, std::string_view(text).substr(equals + 1));
    if (!condition) return fail("filter \"" + text + "\": " + condition.error().message);
    if (condition->negated || condition->quantifier != rest::Quantifier::None) {
        return fail("filter \"" + text + "\" uses an operator realtime does not offer");
    }
    for (const auto& [rest_op, own_op] : kOperators) {
        if (rest_op != condition->op) continue;
        BindingFilter filter;
        filter.column = field.name;
        filter.op = own_op;
        // The single-value operators get exactly one entry, which filter_accepts relies on when it
        // calls front().
        filter.values = own_op == FilterOp::In ? condition->list : std::vector<std::string>{condition->value};
        return filter;
    }
    return fail("filter \"" + text + "\" uses an operator realtime does not offer (eq, neq, lt, lte, gt, gte, in)");
}

Result<std::vector<Binding>, std::string> parse_bindings(const nlohmann::json& list) {
    std::vector<Binding> bindings;
    // A join without the list is valid and yields no bindings.
    if (list.is_null()) return bindings;
    if (!list.is_array()) return fail(std::string("postgres_changes must be a list"));
    for (const auto& item : list) {
        if (!item.is_object()) return fail(std::string("each postgres_changes entry must be an object"));
        Binding binding;
        // An absent or null field takes the fallback, if there is one. A field of another type
        // gives nothing even with a fallback, so a schema of 5 is rejected rather than read as
        // "public". The contains test must come first: operator[] on a const object requires the
        // key to exist.
        auto text = [&](const char* name, const char* fallback) -> std::optional<std::string> {
            if (!item.contains(name) || item[name].is_null()) return fallback ? std::optional<std::string>(fallback) : std::nullopt;
            if (!item[name].is_string()) return std::nullopt;
            return item[name].get<std::string>();
        };
        auto event = text("event", nullptr);
        auto schema = text("schema", "public");
        auto table = text("table", nullptr);
        if (!event || (*event != "*" && *event != "INSERT" && *event != "UPDATE" && *event != "DELETE")) {
            return fail(std::string("event must be *, INSERT, UPDATE or DELETE"));
        }
        if (!schema || !table || table->empty()) return fail(std::string("schema and table must be names"));
        binding.event = *event;
        binding.schema = *schema;
        binding.table = *table;
        if (item.contains("filter") && !item["filter"].is_null()) {
            if (!item["filter"].is_string()) return fail(std::string("filter must be text"));
            binding.filter_text = item["filter"].get<std::string>();
            auto filter = parse_binding_filter(*binding.filter_text);
            if (!filter) return fail(filter.error());
            binding.filter = std::move(filter).value();
        }
        bindings.push_back(std::move(binding));
    }
    return bindings;
}

bool filter_accepts(const BindingFilter& filter, const nlohmann::json& value) {
    // This holds for neq too: a null column does not pass "neq.5".
    if (value.is_null()) return false;  // as in SQL, a comparison with NULL is never true
    switch (filter.op) {
        case FilterOp::Eq: return compare(value, filter.values.front()) == 0;
        case FilterOp::Neq: return compare(value, filter.values.front()) != 0;
        case FilterOp::Lt: return compare(value, filter.values.front()) < 0;
        case FilterOp::Lte: return compare(value, filter.values.front()) <= 0;
        case FilterOp::Gt: return compare(value, filter.values.front()) > 0;
        case FilterOp::Gte: return compare(value, filter.values.front()) >= 0;
        case FilterOp::In:
            for (const auto& operand : filter.values) {
                if (compare(value, operand) == 0) return true;
            }
            return false;
    }
    return false;
}

bool binding_matches(const Binding& binding, const RowChange& change) {
    // Table and event accept "*", but the schema has to match exactly.
    if (binding.schema != change.schema) return false;
    if (binding.table != "*" && binding.table != change.table) return false;
    if (binding.event != "*" && binding.event != change_kind_name(change.kind)) return false;
    if (!binding.filter) return true;
    const ColumnValue* column = change.find(binding.filter->column);
    // A column the change does not carry fails the filter, as can happen when a delete brings only
    // the key columns.
    return column && filter_accepts(*binding.filter, column->value);
}

}  // namespace velmora::server::realtime
