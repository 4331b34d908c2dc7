#pragma once
// Finds how an embedded relation relates to its parent: many-to-one, one-to-many, one-to-one or
// many-to-many through a junction table, narrowed by an optional hint (a foreign-key name, one
// of its columns, or the junction table).

#include <optional>
#include <string>

#include "rest/plan.hpp"
#include "rest/rest_error.hpp"
#include "velmora/result.hpp"

namespace velmora::server::rest {

struct Relationship {
    std::string target;  // the embedded relation
    bool to_one = false;
    JoinPlan join;
    std::string description;  // for ambiguity errors
};

Result<Relationship, RestError> find_relationship(const SchemaCache& cache, const std::string& parent,
                                                  const std::string& name, const std::optional<std::string>& hint);

}  // namespace velmora::server::rest
