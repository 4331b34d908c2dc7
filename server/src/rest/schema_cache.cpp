/*
 * Builds an in-memory picture of one database schema from PostgreSQL's catalogue.
 * SchemaCache::load runs four queries in the caller's transaction and turns their rows into
 * relations, keys and functions; the first failing query ends the load with its error. Relations
 * are filled first because the key rows are matched against them by name. List-valued columns
 * travel as JSON text and are unpacked by json_strings, while function_from_row works out how a
 * function is called and what it returns.
 */
#include "rest/schema_cache.hpp"

#include <nlohmann/json.hpp>

namespace velmora::server::rest {
namespace {

// Dropped columns keep their row in pg_attribute and system columns have numbers below 1, so both
// are filtered out. Sorting by attnum gives each relation its columns in table order.
constexpr const char* kColumnsSql = R"SQL(
SELECT c.relname, c.relkind, a.attname, format_type(a.atttypid, a.atttypmod),
       pg_get_expr(d.adbin, d.adrelid)
FROM pg_class c
JOIN pg_namespace n ON n.oid = c.relnamespace
JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum
WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'c')
ORDER BY c.relname, a.attnum)SQL";

// WITH ORDINALITY keeps key columns in constraint order, so the nth column pairs with the nth
// referenced column. A foreign key is read only when its target lies in the same schema.
constexpr const char* kConstraintsSql = R"SQL(
SELECT con.conname, con.contype, cl.relname,
       array_to_json(ARRAY(SELECT a.attname FROM unnest(con.conkey) WITH ORDINALITY k(num, ord)
                           JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.num
                           ORDER BY k.ord))::text,
       fcl.relname,
       array_to_json(ARRAY(SELECT a.attname FROM unnest(con.confkey) WITH ORDINALITY k(num, ord)
                           JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.num
                           ORDER BY k.ord))::text
FROM pg_constraint con
JOIN pg_class cl ON cl.oid = con.conrelid
JOIN pg_namespace n ON n.oid = cl.relnamespace
LEFT JOIN pg_class fcl ON fcl.oid = con.confrelid
LEFT JOIN pg_namespace fn ON fn.oid = fcl.relnamespace
WHERE n.nspname = $1 AND con.contype IN ('p', 'u', 'f') AND (con.contype <> 'f' OR fn.nspname = $1)
ORDER BY con.conname)SQL";

// A view takes over the foreign keys of the tables it reads from when it shows every key column
// under its own name: so a view that narrows what a table shows embeds as the table does, under
// the table's constraint names (which embed hints use).
constexpr const char* kViewForeignKeysSql = R"SQL(
SELECT DISTINCT con.conname, v.relname,
       array_to_json(ARRAY(SELECT a.attname FROM unnest(con.conkey) WITH ORDINALITY k(num, ord)
                           JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.num
                           ORDER BY k.ord))::text,
       fcl.relname,
       array_to_json(ARRAY(SELECT a.attname FROM unnest(con.confkey) WITH ORDINALITY k(num, ord)
                           JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.num
                           ORDER BY k.ord))::text
FROM pg_class v
JOIN pg_namespace n ON n.oid = v.relnamespace
JOIN pg_rewrite r ON r.ev_class = v.oid
JOIN pg_depend d ON d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid
                 AND d.refclassid = 'pg_class'::regclass AND d.refobjid <> v.oid
JOIN pg_constraint con ON con.conrelid = d.refobjid AND con.contype = 'f'
JOIN pg_class fcl ON fcl.oid = con.confrelid
JOIN pg_namespace fn ON fn.oid = fcl.relnamespace
WHERE n.nspname = $1 AND fn.nspname = $1 AND v.relkind = 'v'
  AND NOT EXISTS (
    SELECT 1 FROM unnest(con.conkey) k(num)
    JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.num
    WHERE NOT EXISTS (SELECT 1 FROM pg_depend used
                      WHERE used.classid = 'pg_rewrite'::regclass AND used.objid = r.oid
                        AND used.refobjid = con.conrelid AND used.refobjsubid = a.attnum)
       OR NOT EXISTS (SELECT 1 FROM pg_attribute shown
                      WHERE shown.attrelid = v.oid AND shown.attname = a.attname AND NOT shown.attisdropped))
ORDER BY con.conname)SQL";

// proallargtypes and proargmodes are null when a function has input arguments only, so the types
// fall back to proargtypes and the modes to an empty list. The relation name is null unless the
// row type belongs to this schema.
constexpr const char* kFunctionsSql = R"SQL(
SELECT p.proname, p.proretset, format_type(p.prorettype, NULL), t.typtype,
       CASE WHEN rn.nspname = $1 THEN rc.relname END,
       coalesce(array_to_json(p.proargnames), '[]')::text,
       coalesce(array_to_json(p.proargmodes::text[]), '[]')::text,
       array_to_json(ARRAY(SELECT format_type(x, NULL)
                           FROM unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) WITH ORDINALITY u(x, o)
                           ORDER BY o))::text,
       p.pronargdefaults
FROM pg_proc p
JOIN pg_namespace n ON n.oid = p.pronamespace
JOIN pg_type t ON t.oid = p.prorettype
LEFT JOIN pg_class rc ON rc.oid = t.typrelid
LEFT JOIN pg_namespace rn ON rn.oid = rc.relnamespace
WHERE n.nspname = $1 AND p.prokind = 'f'
ORDER BY p.proname, p.oid)SQL";

// Null or unparsable text gives an empty list, as parse is told not to throw. Items that are not
// strings become empty strings instead of being skipped, so positions still match those in the
// parallel lists.
std::vector<std::string> json_strings(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (!parsed.is_array()) return out;
    for (const auto& item : parsed) out.push_back(item.is_string() ? item.get<std::string>() : std::string());
    return out;
}

Function function_from_row(const DbRow& row) {
    Function fn;
    fn.name = *row[0];
    fn.returns_set = row[1] == std::optional<std::string>("t");
    fn.return_type = *row[2];
    const std::string type_kind = row[3].value_or("b");
    auto names = json_strings(row[5]);
    auto modes = json_strings(row[6]);
    auto types = json_strings(row[7]);
    int defaults = std::stoi(row[8].value_or("0"));

    for (std::size_t i = 0; i < types.size(); ++i) {
        // A missing mode means a plain input argument, and a missing name means an unnamed one.
        // Mode b counts on both sides: it is passed in and also comes back as a column.
        std::string mode = i < modes.size() ? modes[i] : "i";
        std::string name = i < names.size() ? names[i] : "";
        if (mode == "i" || mode == "b" || mode == "v") {
            if (name.empty()) fn.has_unnamed_arguments = true;
            fn.arguments.push_back({name, types[i], false});
        }
        if (mode == "o" || mode == "b" || mode == "t") fn.out_columns.push_back({name, types[i], std::nullopt});
    }
    // Defaults belong to the last input arguments, so the marking runs backwards: with three
    // arguments and one default only index 2 is marked.
    for (int i = 0; i < defaults && i < static_cast<int>(fn.arguments.size()); ++i) {
        fn.arguments[fn.arguments.size() - 1 - i].has_default = true;
    }
    if (fn.return_type == "void") {
        // A function with a single OUT argument has that argument's type as its return type, so it
        // ends up as Scalar; a record needs output columns to count as Composite.
        fn.shape = ReturnShape::Void;
    } else if (type_kind == "c" || (fn.return_type == "record" && !fn.out_columns.empty())) {
        fn.shape = ReturnShape::Composite;
        if (type_kind == "c" && row[4]) fn.return_relation = *row[4];
        // A named row type describes its own columns, so the output list is kept for plain records
        // only.
        if (type_kind == "c") fn.out_columns.clear();
    } else {
        fn.shape = ReturnShape::Scalar;
    }
    return fn;
}

}  // namespace

const Column* Relation::column(const std::string& wanted) const {
    for (const auto& c : columns) {
        if (c.name == wanted) return &c;
    }
    return nullptr;
}

// The pointer leads into the map and stays valid only as long as this cache does; null means the
// schema has no such relation.
const Relation* SchemaCache::relation(const std::string& wanted) const {
    auto it = relations.find(wanted);
    return it == relations.end() ? nullptr : &it->second;
}

Result<SchemaCache, DbError> SchemaCache::load(Transaction& tx, const std::string& schema) {
    SchemaCache cache;
    cache.schema = schema;
    auto columns = tx.exec(kColumnsSql, {schema});
    if (!columns) return fail(columns.error());
    for (const auto& row : columns->rows) {
        // Rows arrive one per column; the first one for a name creates the relation and later ones
        // append to it. A relation without columns yields no row and so is not in the cache.
        auto& relation = cache.relations[*row[0]];
        relation.name = *row[0];
        relation.kind = row[1]->front();
        relation.columns.push_back({*row[2], *row[3], row[4]});
    }
    auto constraints = tx.exec(kConstraintsSql, {schema});
    if (!constraints) return fail(constraints.error());
    for (const auto& row : constraints->rows) {
        auto it = cache.relations.find(*row[2]);
        if (it == cache.relations.end()) continue;
        auto key_columns = json_strings(row[3]);
        const std::string kind = *row[1];
        if (kind == "p") it->second.primary_key = key_columns;
        // The primary key is also stored as a unique key, so a search for unique column sets needs
        // to look in one place only.
        if (kind == "p" || kind == "u") it->second.unique_keys.push_back(key_columns);
        if (kind == "f" && row[4]) {
            cache.foreign_keys.push_back({*row[0], *row[2], key_columns, *row[4], json_strings(row[5])});
        }
    }
    // These entries carry the table's constraint name but the view's name as their table, so a
    // constraint name can occur more than once in foreign_keys.
    auto view_keys = tx.exec(kViewForeignKeysSql, {schema});
    if (!view_keys) return fail(view_keys.error());
    for (const auto& row : view_keys->rows) {
        if (!cache.relation(*row[1]) || !row[3]) continue;
        cache.foreign_keys.push_back({*row[0], *row[1], json_strings(row[2]), *row[3], json_strings(row[4])});
    }
    auto functions = tx.exec(kFunctionsSql, {schema});
    if (!functions) return fail(functions.error());
    for (const auto& row : functions->rows) {
        auto fn = function_from_row(row);
        // Overloads share a name, hence the multimap; they stay in the query's oid order because
        // equal keys keep their insertion order.
        cache.functions.emplace(fn.name, std::move(fn));
    }
    return cache;
}

}  // namespace velmora::server::rest
