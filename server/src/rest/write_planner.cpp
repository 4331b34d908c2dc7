// Plans inserts, upserts, updates and deletes: which columns are written, which rows are hit,
// and how the written rows are read back when the caller asks for them.
#include <algorithm>

#include "rest/planner.hpp"

namespace velmora::server::rest {
namespace {

// Built in one place so that a bad written column and a bad on_conflict column give the caller the
// same code and wording.
RestError unknown_write_column(const Relation& relation, const std::string& column) {
    return RestError{400, "PGRST204",
                     "Could not find the '" + column + "' column of '" + relation.name + "' in the schema cache",
                     std::nullopt, std::nullopt};
}

RestError bad_body(std::string message) {
    return RestError{400, "PGRST102", std::move(message), std::nullopt, std::nullopt};
}

// Appends the keys that are not in the list yet, so the result is the union of all rows in order
// of first sight: rows with keys a, b and then b, c give a, b, c.
void add_keys(const nlohmann::json& object, std::vector<std::string>& columns) {
    for (const auto& [key, value] : object.items()) {
        if (std::find(columns.begin(), columns.end(), key) == columns.end()) columns.push_back(key);
    }
}

}  // namespace

// The plan keeps a pointer to `relation`, which must outlive it. Except for a delete,
// `request.body` must be set, because it is dereferenced unchecked.
Result<WritePlan, RestError> plan_write(const SchemaCache& cache, const Relation& relation, const WriteRequest& request,
                                        const ApiQuery& query) {
    WritePlan plan;
    plan.relation = &relation;
    plan.merge_duplicates = request.merge_duplicates;
    plan.ignore_duplicates = request.ignore_duplicates;
    plan.missing_default = request.missing_default;

    if (request.kind != WriteRequest::Kind::Delete) {
        const nlohmann::json& body = *request.body;
        if (request.kind == WriteRequest::Kind::Update && !body.is_object()) {
            return fail(bad_body("An update takes one JSON object"));
        }
        if (!body.is_object() && !body.is_array()) return fail(bad_body("Expected a JSON object or an array of objects"));
        if (body.is_array() && !std::all_of(body.begin(), body.end(), [](const auto& row) { return row.is_object(); })) {
            return fail(bad_body("All items of the array must be JSON objects"));
        }
        // A column list in the query wins over the body, whose keys are then not looked at here.
        // Without one, an empty array leaves the list empty.
        if (query.columns) {
            plan.columns = *query.columns;
        } else if (body.is_object()) {
            add_keys(body, plan.columns);
        } else {
            for (const auto& row : body) add_keys(row, plan.columns);
        }
        // Checking against the relation first means that only names the schema knows can end up as
        // identifiers in the SQL.
        for (const auto& column : plan.columns) {
            if (!relation.column(column)) return fail(unknown_write_column(relation, column));
        }
    }

    // Explicit conflict columns come before the primary key, and they are recorded even when
    // neither duplicate flag is set.
    if (plan.merge_duplicates || plan.ignore_duplicates || query.on_conflict) {
        plan.on_conflict = query.on_conflict ? *query.on_conflict : relation.primary_key;
        for (const auto& column : plan.on_conflict) {
            if (!relation.column(column)) return fail(unknown_write_column(relation, column));
        }
        // Only merging needs a target: PostgreSQL takes ON CONFLICT DO NOTHING without one, so
        // ignoring duplicates may go on with an empty list.
        if (plan.merge_duplicates && plan.on_conflict.empty()) {
            return fail(RestError{400, "PGRST100", "\"an upsert needs on_conflict or a primary key\"", std::nullopt,
                                  std::nullopt});
        }
    }

    // The rows a write hits are chosen by the top-level filters.
    ApiQuery targeting;
    targeting.filters.reserve(query.filters.size());
    for (const auto& filter : query.filters) {
        if (filter.embed_path.empty()) targeting.filters.push_back(filter);
    }
    SourcePlan table{SourcePlan::Kind::Relation, relation.name, nullptr, {}, false};
    // Planned as a read of the table itself, just to have the filters resolved and checked; the
    // rest of that plan is dropped.
    auto target = plan_read(cache, table, relation.columns, relation.name, targeting);
    if (!target) return fail(target.error());
    plan.filters = std::move(target->filters);

    // The written rows are read back without the top-level filters: an update may have moved
    // rows out of them.
    ApiQuery reading = query;
    reading.filters.clear();
    for (const auto& filter : query.filters) {
        if (!filter.embed_path.empty()) reading.filters.push_back(filter);
    }
    // Top-level paging goes too, so a limit does not cut the returned rows. Paging of embedded
    // relations stays.
    std::erase_if(reading.pagings, [](const Paging& paging) { return paging.embed_path.empty(); });
    // The read-back selects from a CTE of this name instead of the table, so the statement built
    // from the plan has to define it.
    SourcePlan written{SourcePlan::Kind::Cte, "pgrst_written", nullptr, {}, false};
    auto returning = plan_read(cache, written, relation.columns, relation.name, reading);
    if (!returning) return fail(returning.error());
    plan.returning = std::move(returning).value();
    return plan;
}

}  // namespace velmora::server::rest
