#pragma once
// What a REST request asks for, as parsed from its query string, before anything is checked
// against the database's schema.

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora::server::rest {

struct JsonPathStep {
    bool as_text = false;  // ->> rather than ->
    std::string key;
};

struct FieldRef {
    std::string name;
    std::vector<JsonPathStep> json_path;
    bool operator==(const FieldRef&) const = default;
};

struct SelectItem;

struct SelectField {
    FieldRef field;
    std::optional<std::string> alias;
    std::optional<std::string> cast;
};

struct SelectStar {};

enum class EmbedJoin { Default, Inner, Left };

struct SelectEmbed {
    std::optional<std::string> alias;
    std::string relation;
    std::optional<std::string> hint;
    EmbedJoin join = EmbedJoin::Default;
    bool spread = false;
    std::vector<SelectItem> items;

    const std::string& name() const { return alias ? *alias : relation; }
};

struct SelectItem {
    std::variant<SelectField, SelectStar, SelectEmbed> value;
};

enum class FilterOperator {
    Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, Match, Imatch, In, Is, IsDistinct,
    Fts, Plfts, Phfts, Wfts, Cs, Cd, Ov, Sl, Sr, Nxr, Nxl, Adj
};

enum class Quantifier { None, Any, All };

struct Condition {
    FieldRef field;
    bool negated = false;
    FilterOperator op = FilterOperator::Eq;
    Quantifier quantifier = Quantifier::None;
    std::optional<std::string> fts_config;
    std::string value;               // the operand of single-value operators
    std::vector<std::string> list;   // the operands of in and of any/all
};

struct LogicTree;
using FilterNode = std::variant<Condition, LogicTree>;

struct LogicTree {
    bool is_or = true;
    bool negated = false;
    std::vector<FilterNode> children;
};

// A filter applies to the top level (empty path) or inside the embed of that (aliased) name.
struct Filter {
    std::vector<std::string> embed_path;
    FilterNode node;
};

enum class NullsOrder { Default, First, Last };

struct OrderTerm {
    FieldRef field;
    bool descending = false;
    NullsOrder nulls = NullsOrder::Default;
};

struct Ordering {
    std::vector<std::string> embed_path;
    std::vector<OrderTerm> terms;
};

struct Paging {
    std::vector<std::string> embed_path;
    std::optional<long long> limit;
    std::optional<long long> offset;
};

struct ApiQuery {
    std::vector<SelectItem> select;  // `*` when the request names none
    std::vector<Filter> filters;
    std::vector<Ordering> orderings;
    std::vector<Paging> pagings;
    std::optional<std::vector<std::string>> columns;
    std::optional<std::vector<std::string>> on_conflict;
    std::map<std::string, std::string> rpc_arguments;  // GET calls of functions
};

}  // namespace velmora::server::rest
