#pragma once
// What the REST service knows of the exposed schema, read from pg_catalog at start-up and after
// migrations: relations and their columns and keys, foreign keys, and functions. Every
// identifier the SQL builder writes comes from here, never from the request.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace velmora::server::rest {

struct Column {
    std::string name;
    std::string type;  // as format_type prints it: "text", "timestamp with time zone", "integer[]"
    std::optional<std::string> default_expression;  // catalogue text of the column default
};

struct Relation {
    std::string name;
    char kind = 'r';  // pg_class.relkind: r table, p partitioned, v view, m materialised view, f foreign, c type
    std::vector<Column> columns;
    std::vector<std::string> primary_key;
    std::vector<std::vector<std::string>> unique_keys;  // primary key included

    const Column* column(const std::string& name) const;
    bool queryable() const { return kind != 'c'; }
};

struct ForeignKey {
    std::string name;
    std::string table;
    std::vector<std::string> columns;
    std::string foreign_table;
    std::vector<std::string> foreign_columns;
};

struct FunctionArgument {
    std::string name;
    std::string type;
    bool has_default = false;
};

enum class ReturnShape { Void, Scalar, Composite };

struct Function {
    std::string name;
    std::vector<FunctionArgument> arguments;  // input arguments only, in order
    ReturnShape shape = ReturnShape::Scalar;
    bool returns_set = false;
    std::string return_type;
    // For composite results: the relation whose row type it is, or the OUT/TABLE columns.
    std::optional<std::string> return_relation;
    std::vector<Column> out_columns;
    bool has_unnamed_arguments = false;
};

class SchemaCache {
public:
    std::string schema = "public";
    std::map<std::string, Relation> relations;
    std::vector<ForeignKey> foreign_keys;
    std::multimap<std::string, Function> functions;

    const Relation* relation(const std::string& name) const;

    // Reads the catalogue of `schema` through `tx`.
    static Result<SchemaCache, DbError> load(Transaction& tx, const std::string& schema = "public");
};

}  // namespace velmora::server::rest
