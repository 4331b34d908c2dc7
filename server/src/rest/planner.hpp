#pragma once
// Resolves a parsed request against the schema cache: relations, columns, relationships,
// functions. Produces plans whose every identifier exists, or an error in the protocol's shape.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "rest/plan.hpp"
#include "rest/query_model.hpp"
#include "rest/rest_error.hpp"
#include "velmora/result.hpp"

namespace velmora::server::rest {

// The relation a table request names, or 404 PGRST205.
Result<const Relation*, RestError> find_relation(const SchemaCache& cache, const std::string& name);

// The function of that name whose arguments match the given names, or 404 PGRST202.
Result<const Function*, RestError> find_function(const SchemaCache& cache, const std::string& name,
                                                 const std::vector<std::string>& argument_names);

// A read of `source` whose rows have `columns` (and, for embedding, are rows of `relation_name`).
Result<ReadPlan, RestError> plan_read(const SchemaCache& cache, SourcePlan source, const std::vector<Column>& columns,
                                      const std::string& relation_name, const ApiQuery& query);

struct WriteRequest {
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Insert;
    const nlohmann::json* body = nullptr;  // an object or (inserts) an array of objects
    bool merge_duplicates = false;
    bool ignore_duplicates = false;
    bool missing_default = false;
};

Result<WritePlan, RestError> plan_write(const SchemaCache& cache, const Relation& relation, const WriteRequest& request,
                                        const ApiQuery& query);

}  // namespace velmora::server::rest
