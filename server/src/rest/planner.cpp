/*
 * Resolves a parsed query into a tree of read plans, checking names against the schema cache.
 * Callers pick a source with find_relation or find_function and pass it with its columns to
 * plan_read. There a ReadPlanner plans the top level and recurses into each embed, collecting the
 * filters, orders and pages whose path equals the level being planned. The paths visited are
 * remembered, so that check_scopes can afterwards report those aimed at an embed that was not
 * selected. The first error ends the planning.
 */
#include "rest/planner.hpp"

#include <algorithm>
#include <set>

#include "rest/relationships.hpp"

namespace velmora::server::rest {
namespace {

using Path = std::vector<std::string>;

// Casts are written into SQL, so only these well-known type names are accepted.
const std::set<std::string>& allowed_casts() {
    // The match is exact: "INT" and "numeric(10,2)" are refused, and an array type needs its own
    // entry. The set is built once, on the first call.
    static const std::set<std::string> casts = {
        "text", "varchar", "char", "int", "int2", "int4", "int8", "integer", "smallint", "bigint", "numeric",
        "decimal", "real", "float4", "float8", "double precision", "boolean", "bool", "json", "jsonb", "date",
        "time", "timetz", "timestamp", "timestamptz", "interval", "uuid", "text[]", "int[]", "integer[]",
        "bigint[]", "uuid[]", "jsonb[]"};
    return casts;
}

// An empty relation name, as for rows that belong to no relation, drops the prefix: "column x does
// not exist" instead of "column films.x does not exist".
RestError unknown_column(const std::string& relation, const std::string& column) {
    return RestError{400, "42703", "column " + (relation.empty() ? std::string() : relation + ".") + column +
                                       " does not exist", std::nullopt, std::nullopt};
}

// The pointer refers into the given vector and is valid only as long as that vector is unchanged.
const Column* column_in(const std::vector<Column>& columns, const std::string& name) {
    auto it = std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
    return it == columns.end() ? nullptr : &*it;
}

// Serves one query: planned_paths_ grows with each level planned and is not reset. The cache and
// the query are held by reference and must outlive the planner.
class ReadPlanner {
public:
    ReadPlanner(const SchemaCache& cache, const ApiQuery& query) : cache_(cache), query_(query) {}

    // Plans one level, the root with an empty path or an embed with the names leading to it.
    // relation_name is used in error messages and as the parent for finding relationships.
    Result<ReadPlan, RestError> plan(SourcePlan source, const std::vector<Column>& columns,
                                     const std::string& relation_name, const std::vector<SelectItem>& items,
                                     const Path& path) {
        planned_paths_.insert(path);
        ReadPlan plan;
        plan.source = std::move(source);
        // Reads plan.source because source has just been moved from. The lambda refers to locals
        // of this call, so it must not be stored in the plan.
        auto resolve = [&](const FieldRef& field) -> Result<ColumnExpr, RestError> {
            // Rows that are bare values have no columns, so the function's own name is the one
            // field accepted. The empty column in the result marks the bare value.
            if (plan.source.scalar_rows) {
                if (field.name != plan.source.name) return fail(unknown_column(relation_name, field.name));
                return ColumnExpr{"", "", field.json_path};
            }
            const Column* column = column_in(columns, field.name);
            if (!column) return fail(unknown_column(relation_name, field.name));
            return ColumnExpr{column->name, column->type, field.json_path};
        };

        for (const auto& item : items) {
            if (std::holds_alternative<SelectStar>(item.value)) {
                plan.outputs.push_back(OutputItem{OutputItem::Kind::Star, {}, "", std::nullopt, 0});
            } else if (const auto* field = std::get_if<SelectField>(&item.value)) {
                auto expr = resolve(field->field);
                if (!expr) return fail(expr.error());
                if (field->cast && !allowed_casts().count(*field->cast)) {
                    return fail(parse_error("\"unsupported cast\"", "cannot cast to \"" + *field->cast + "\""));
                }
                // The alias wins, then the last key of the JSON path, then the column:
                // "total:price" is named total and "data->a->>b" is named b.
                std::string name = field->alias ? *field->alias
                                   : field->field.json_path.empty() ? field->field.name
                                                                    : field->field.json_path.back().key;
                plan.outputs.push_back(OutputItem{OutputItem::Kind::Field, std::move(expr).value(), name, field->cast, 0});
            } else {
                const auto& embed = std::get<SelectEmbed>(item.value);
                auto planned = plan_embed(relation_name, embed, path);
                if (!planned) return fail(planned.error());
                // The embed is stored before its output item, so its index is size() - 1. An index
                // stays right when the vector grows, where a pointer could dangle.
                plan.embeds.push_back(std::move(planned).value());
                plan.outputs.push_back(OutputItem{OutputItem::Kind::Embed, {}, embed.name(), std::nullopt,
                                                  plan.embeds.size() - 1});
            }
        }
        // Filters of other paths are skipped here: they are picked up when their own embed is
        // planned, or reported by check_scopes.
        for (const auto& filter : query_.filters) {
            if (filter.embed_path != path) continue;
            auto planned = plan_filter(filter.node, resolve);
            if (!planned) return fail(planned.error());
            plan.filters.push_back(std::move(planned).value());
        }
        for (const auto& ordering : query_.orderings) {
            if (ordering.embed_path != path) continue;
            for (const auto& term : ordering.terms) {
                auto expr = resolve(term.field);
                if (!expr) return fail(expr.error());
                plan.order.push_back(OrderPlan{std::move(expr).value(), term.descending, term.nulls});
            }
        }
        // Counts on one entry per path, since a second would replace both limit and offset, even
        // with unset values.
        for (const auto& paging : query_.pagings) {
            if (paging.embed_path != path) continue;
            plan.limit = paging.limit;
            plan.offset = paging.offset;
        }
        return plan;
    }

    // Filters, orders and pages aimed at embeds the select does not contain are mistakes.
    Result<void, RestError> check_scopes() const {
        // Must run after plan() has finished the root. The empty path is then in the set, so
        // path.back() is reached only for paths with at least one name.
        auto check = [&](const Path& path) -> Result<void, RestError> {
            if (planned_paths_.count(path)) return {};
            return fail(RestError{400, "PGRST108",
                                  "'" + path.back() + "' is not an embedded resource in this request", std::nullopt,
                                  "Verify that '" + path.back() + "' is included in the 'select' query parameter."});
        };
        for (const auto& f : query_.filters) if (auto ok = check(f.embed_path); !ok) return ok;
        for (const auto& o : query_.orderings) if (auto ok = check(o.embed_path); !ok) return ok;
        for (const auto& p : query_.pagings) if (auto ok = check(p.embed_path); !ok) return ok;
        return {};
    }

private:
    // A template because the type of the resolve lambda cannot be named. The recursion keeps the
    // shape, negation and and/or choice of the tree, and copies each condition whole next to its
    // resolved column.
    template <typename Resolve>
    Result<FilterPlan, RestError> plan_filter(const FilterNode& node, Resolve& resolve) {
        if (const auto* condition = std::get_if<Condition>(&node)) {
            auto expr = resolve(condition->field);
            if (!expr) return fail(expr.error());
            return FilterPlan{ConditionPlan{std::move(expr).value(), *condition}};
        }
        const auto& tree = std::get<LogicTree>(node);
        LogicPlan logic{tree.is_or, tree.negated, {}};
        for (const auto& child : tree.children) {
            auto planned = plan_filter(child, resolve);
            if (!planned) return fail(planned.error());
            logic.children.push_back(std::move(planned).value());
        }
        return FilterPlan{std::move(logic)};
    }

    Result<EmbedPlan, RestError> plan_embed(const std::string& parent, const SelectEmbed& embed, const Path& path) {
        // Without a relation name there is nothing to start a relationship from, so rows such as
        // bare function values cannot embed.
        if (parent.empty()) {
            return fail(RestError{400, "PGRST200", "Could not find a relationship for '" + embed.relation + "'",
                                  std::nullopt, std::nullopt});
        }
        auto relationship = find_relationship(cache_, parent, embed.relation, embed.hint);
        if (!relationship) return fail(relationship.error());
        // The relationship only names its target; the lookup supplies the columns that the embed's
        // own fields are checked against.
        const Relation* target = cache_.relation(relationship->target);
        if (!target) return fail(RestError{404, "PGRST205", "Could not find the table '" + cache_.schema + "." +
                                                                 relationship->target + "' in the schema cache",
                                           std::nullopt, std::nullopt});
        EmbedPlan plan;
        plan.name = embed.name();
        plan.to_one = relationship->to_one;
        plan.inner = embed.join == EmbedJoin::Inner;
        plan.spread = embed.spread;
        plan.join = relationship->join;
        // Taken from the request's own items, because the count case below empties the copy, and
        // "orders(count)" must not be treated as hidden.
        plan.hidden = embed.items.empty();
        // A spread needs at most one embedded row per parent row, which a to-many relationship
        // does not promise.
        if (plan.spread && !plan.to_one) {
            return fail(RestError{400, "PGRST119", "A spread operation on '" + embed.relation +
                                                       "' is only possible on a to-one relationship",
                                  std::nullopt, std::nullopt});
        }
        std::vector<SelectItem> items = embed.items;
        // "orders(count)" asks for the number of rows unless the target has a real column called
        // count, which then wins. With an alias or a JSON path it is treated as a normal field and
        // fails as an unknown column.
        if (items.size() == 1 && !target->column("count")) {
            if (const auto* field = std::get_if<SelectField>(&items[0].value);
                field && field->field.name == "count" && field->field.json_path.empty() && !field->alias) {
                plan.count_only = true;
                items.clear();
            }
        }
        // The path uses the alias where there is one: for "c:clients(*)" filters must be addressed
        // to c, not clients. A nested embed appends its name to its parent's path.
        Path child_path = path;
        child_path.push_back(plan.name);
        SourcePlan source{SourcePlan::Kind::Relation, target->name, nullptr, {}, false};
        auto child = this->plan(source, target->columns, target->name, items, child_path);
        if (!child) return fail(child.error());
        plan.child = std::move(child).value();
        return plan;
    }

    const SchemaCache& cache_;
    const ApiQuery& query_;
    std::set<Path> planned_paths_;
};

}  // namespace

// A relation that exists but is not queryable gets the same 404 as a missing one. The result
// points into the cache, which must outlive it.
Result<const Relation*, RestError> find_relation(const SchemaCache& cache, const std::string& name) {
    const Relation* relation = cache.relation(name);
    if (!relation || !relation->queryable()) {
        return fail(RestError{404, "PGRST205",
                              "Could not find the table '" + cache.schema + "." + name + "' in the schema cache",
                              std::nullopt, std::nullopt});
    }
    return relation;
}

// Goes through the overloads of the name and returns the first that fits. For f(a, b default), the
// names {a} match, {b} fail because a is required, and {a, c} fail because c is unknown. If f(a)
// exists too, both fit {a} and the order in the cache decides.
Result<const Function*, RestError> find_function(const SchemaCache& cache, const std::string& name,
                                                 const std::vector<std::string>& argument_names) {
    auto [first, last] = cache.functions.equal_range(name);
    for (auto it = first; it != last; ++it) {
        const Function& fn = it->second;
        // Arguments are matched by name alone, so a function with unnamed ones cannot be called
        // this way.
        if (fn.has_unnamed_arguments) continue;
        bool every_given_known = std::all_of(argument_names.begin(), argument_names.end(), [&](const auto& given) {
            return std::any_of(fn.arguments.begin(), fn.arguments.end(), [&](const auto& a) { return a.name == given; });
        });
        bool every_required_given = std::all_of(fn.arguments.begin(), fn.arguments.end(), [&](const auto& a) {
            return a.has_default ||
                   std::find(argument_names.begin(), argument_names.end(), a.name) != argument_names.end();
        });
        if (every_given_known && every_required_given) return &fn;
    }
    std::string listed;
    for (const auto& argument : argument_names) listed += (listed.empty() ? "" : ", ") + argument;
    return fail(RestError{404, "PGRST202",
                          "Could not find the function " + cache.schema + "." + name + "(" + listed +
                              ") in the schema cache",
                          "Searched for the function " + cache.schema + "." + name +
                              (argument_names.empty() ? " without parameters" : " with parameters " + listed) +
                              ", but no matches were found in the schema cache.",
                          std::nullopt});
}

Result<ReadPlan, RestError> plan_read(const SchemaCache& cache, SourcePlan source, const std::vector<Column>& columns,
                                      const std::string& relation_name, const ApiQuery& query) {
    ReadPlanner planner(cache, query);
    auto plan = planner.plan(std::move(source), columns, relation_name, query.select, {});
    if (!plan) return plan;
    // The set of paths is complete only once the whole tree is planned; checking sooner would
    // reject valid embed filters.
    if (auto scoped = planner.check_scopes(); !scoped) return fail(scoped.error());
    return plan;
}

}  // namespace velmora::server::rest
