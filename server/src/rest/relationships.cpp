/*
 * Works out how to join an embedded relation to its parent from the foreign keys in the schema
 * cache alone. Direct keys are tried in both directions, then pairs of keys that meet in a third
 * table, and every match is collected rather than returned at once. Exactly one candidate is a
 * success; none and several are separate errors, which is why each candidate carries a
 * description.
 */
#include "rest/relationships.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace velmora::server::rest {
namespace {

// Takes copies because it sorts them: column order does not matter, so (a, b) equals (b, a).
bool same_columns(std::vector<std::string> a, std::vector<std::string> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// Needs a unique key over exactly these columns. A key on (a, b) says nothing about a alone, since
// a may repeat with different b. An unknown relation counts as not unique, which leads to the
// to-many form.
bool is_unique(const Relation* relation, const std::vector<std::string>& columns) {
    if (!relation) return false;
    return std::any_of(relation->unique_keys.begin(), relation->unique_keys.end(),
                       [&](const auto& key) { return same_columns(key, columns); });
}

bool within_primary_key(const Relation* relation, const std::vector<std::string>& columns) {
    if (!relation || relation->primary_key.empty()) return false;
    return std::all_of(columns.begin(), columns.end(), [&](const auto& c) {
        return std::find(relation->primary_key.begin(), relation->primary_key.end(), c) != relation->primary_key.end();
    });
}

// Without a hint every key passes. A column name is accepted only for a single-column key, as one
// column of a composite key would not identify the whole key.
bool hint_names(const std::optional<std::string>& hint, const ForeignKey& fk) {
    if (!hint) return true;
    return *hint == fk.name || (fk.columns.size() == 1 && *hint == fk.columns[0]);
}

// Pairs columns by position, so both lists must be in the foreign key's own order; sorting one of
// them would join the wrong columns.
std::vector<JoinPair> pairs(const std::vector<std::string>& near, const std::vector<std::string>& far) {
    std::vector<JoinPair> out;
    for (std::size_t i = 0; i < near.size() && i < far.size(); ++i) out.push_back({near[i], far[i]});
    return out;
}

}  // namespace

Result<Relationship, RestError> find_relationship(const SchemaCache& cache, const std::string& parent,
                                                  const std::string& name, const std::optional<std::string>& hint) {
    std::vector<Relationship> found;
    for (const auto& fk : cache.foreign_keys) {
        // Many-to-one: the parent holds the key. The embed may also be named by the key column.
        bool names_target = fk.foreign_table == name || (fk.columns.size() == 1 && fk.columns[0] == name);
        // The first column of each pair belongs to the embedded relation and the second to the
        // parent, here and in the branch below. A key that refers to its own table matches both
        // branches when the embed is named by the table, but only this one when it is named by the
        // key column.
        if (fk.table == parent && names_target && hint_names(hint, fk)) {
            found.push_back({fk.foreign_table, true, JoinPlan{pairs(fk.foreign_columns, fk.columns), {}, {}, {}},
                             "many-to-one using " + fk.name});
        }
        // One-to-many (one-to-one when the child's key columns are unique).
        if (fk.table == name && fk.foreign_table == parent && hint_names(hint, fk)) {
            bool one = is_unique(cache.relation(fk.table), fk.columns);
            found.push_back({fk.table, one, JoinPlan{pairs(fk.columns, fk.foreign_columns), {}, {}, {}},
                             std::string(one ? "one-to-one" : "one-to-many") + " using " + fk.name});
        }
    }
    // Many-to-many through a junction whose primary key holds both foreign keys.
    for (const auto& to_parent : cache.foreign_keys) {
        if (to_parent.foreign_table != parent) continue;
        const Relation* junction = cache.relation(to_parent.table);
        // When the table holding the key is the embed itself, the loop above has already found it
        // as a direct relationship.
        if (!junction || to_parent.table == name) continue;
        for (const auto& to_child : cache.foreign_keys) {
            // Compares addresses, not values, to skip the very same key; two different keys of one
            // junction may both point to the same table.
            if (&to_child == &to_parent || to_child.table != to_parent.table || to_child.foreign_table != name) continue;
            // Both keys must lie inside the primary key, for example (student_id, class_id). A
            // table that merely has two foreign keys beside an id of its own is not taken as a
            // junction.
            if (!within_primary_key(junction, to_parent.columns) || !within_primary_key(junction, to_child.columns)) continue;
            if (hint && *hint != junction->name && *hint != to_parent.name && *hint != to_child.name) continue;
            JoinPlan join;
            join.junction = junction->name;
            join.junction_to_child = pairs(to_child.columns, to_child.foreign_columns);
            join.junction_to_parent = pairs(to_parent.columns, to_parent.foreign_columns);
            found.push_back({name, false, join, "many-to-many through " + junction->name});
        }
    }
    if (found.empty()) {
        std::string hint_text = hint ? " using the hint '" + *hint + "'" : "";
        return fail(RestError{400, "PGRST200",
                              "Could not find a relationship between '" + parent + "' and '" + name +
                                  "' in the schema cache",
                              "Searched for a foreign key relationship between '" + parent + "' and '" + name +
                                  "'" + hint_text + " in the schema '" + cache.schema +
                                  "', but no matches were found.",
                              std::nullopt});
    }
    if (found.size() > 1) {
        // The descriptions are serialized into the details string, so the client receives a JSON
        // array as text inside the error body.
        nlohmann::json details = nlohmann::json::array();
        for (const auto& r : found) details.push_back(r.description);
        return fail(RestError{300, "PGRST201",
                              "Could not embed because more than one relationship was found for '" + parent +
                                  "' and '" + name + "'",
                              details.dump(),
                              "Try changing '" + name + "' to one of the foreign key names or columns, e.g. '" +
                                  name + "!<foreign key name>'"});
    }
    return found.front();
}

}  // namespace velmora::server::rest
