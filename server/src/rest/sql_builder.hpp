#pragma once
// The one place that writes SQL text for REST requests. Identifiers come only from plans (and so
// from the schema cache) and are always quoted; every value from the request is a bound
// parameter. PostgreSQL builds the JSON of every answer.

#include <string>
#include <string_view>

#include "db/database.hpp"
#include "rest/plan.hpp"

namespace velmora::server::rest {

struct SqlStatement {
    std::string sql;
    DbParams params;
};

std::string quote_identifier(std::string_view name);
// A PostgreSQL array literal ("{"a","b"}") of text items, for binding as one parameter.
std::string array_literal(const std::vector<std::string>& items);

// Switches the transaction to the caller's role and publishes the claims and request details.
// Result: one row.
SqlStatement session_statement(const std::string& role, const std::string& claims_json, const std::string& method,
                               const std::string& path, const std::string& headers_json);

// A read. Result columns: total (NULL unless `with_total`), rows on the page, JSON array text.
// `arguments_json` is the argument object for function sources.
SqlStatement read_statement(const std::string& schema, const ReadPlan& plan, bool with_total,
                            const std::string& arguments_json = "{}");

// A call of a function that returns one value, one composite or nothing. Result: one row with
// the JSON text of the value (NULL for void).
SqlStatement single_call_statement(const std::string& schema, const Function& function,
                                   const std::vector<std::string>& arguments, const std::string& arguments_json);

// Writes. With `representation` the result has the read columns of `plan.returning`; without,
// the statement returns no rows and its affected count is what matters.
SqlStatement insert_statement(const std::string& schema, const WritePlan& plan, const std::string& rows_json,
                              bool representation);
SqlStatement update_statement(const std::string& schema, const WritePlan& plan, const std::string& object_json,
                              bool representation);
SqlStatement delete_statement(const std::string& schema, const WritePlan& plan, bool representation);

}  // namespace velmora::server::rest
