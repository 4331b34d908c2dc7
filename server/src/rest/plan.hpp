#pragma once
// A request resolved against the schema cache: every name here exists in the database, so the
// SQL builder can quote it as an identifier. Values are still the request's own text; the
// builder binds them as parameters.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rest/query_model.hpp"
#include "rest/schema_cache.hpp"

namespace velmora::server::rest {

struct ColumnExpr {
    std::string column;  // empty for the bare value of a scalar function
    std::string type;    // the column's type, for casting bound values
    std::vector<JsonPathStep> json_path;
};

struct ConditionPlan {
    ColumnExpr expr;
    Condition condition;
};

struct LogicPlan;
using FilterPlan = std::variant<ConditionPlan, LogicPlan>;
struct LogicPlan {
    bool is_or = true;
    bool negated = false;
    std::vector<FilterPlan> children;
};

struct OrderPlan {
    ColumnExpr expr;
    bool descending = false;
    NullsOrder nulls = NullsOrder::Default;
};

struct SourcePlan {
    enum class Kind { Relation, Function, Cte };
    Kind kind = Kind::Relation;
    std::string name;                     // relation, function or CTE name
    const Function* function = nullptr;   // for functions
    std::vector<std::string> arguments;   // the named arguments given, for functions
    bool scalar_rows = false;             // a set-returning scalar function: rows are bare values
};

struct JoinPair {
    std::string near_column;  // in the child (or the junction)
    std::string far_column;   // in the parent (or the child)
};

// How an embedded row relates to its parent row: directly by columns, or through a junction.
struct JoinPlan {
    std::vector<JoinPair> direct;  // child.near = parent.far
    std::optional<std::string> junction;
    std::vector<JoinPair> junction_to_child;   // junction.near = child.far
    std::vector<JoinPair> junction_to_parent;  // junction.near = parent.far
};

struct EmbedPlan;

struct OutputItem {
    enum class Kind { Star, Field, Embed };
    Kind kind = Kind::Star;
    ColumnExpr expr;
    std::string name;
    std::optional<std::string> cast;
    std::size_t embed = 0;  // index into ReadPlan::embeds
};

struct ReadPlan {
    SourcePlan source;
    std::vector<OutputItem> outputs;
    std::vector<EmbedPlan> embeds;
    std::vector<FilterPlan> filters;
    std::vector<OrderPlan> order;
    std::optional<long long> limit;
    std::optional<long long> offset;
};

struct EmbedPlan {
    std::string name;
    bool to_one = false;
    bool inner = false;
    bool spread = false;
    bool count_only = false;
    bool hidden = false;  // `relation()`: filters only, nothing shown
    JoinPlan join;
    ReadPlan child;
};

struct WritePlan {
    const Relation* relation = nullptr;
    std::vector<std::string> columns;      // inserted or updated columns
    std::vector<std::string> on_conflict;  // upserts
    bool merge_duplicates = false;
    bool ignore_duplicates = false;
    bool missing_default = false;
    std::vector<FilterPlan> filters;  // updates and deletes
    ReadPlan returning;               // reads the written rows (source: a CTE)
};

}  // namespace velmora::server::rest
