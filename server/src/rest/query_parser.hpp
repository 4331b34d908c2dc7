#pragma once
// Parses a REST query string (form-encoded: `+` is a space, `%XX` a byte) into an ApiQuery.
// Only grammar is checked here; names are resolved later against the schema cache.

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rest/query_model.hpp"
#include "rest/rest_error.hpp"
#include "velmora/result.hpp"

namespace velmora::server::rest {

// Decodes `%XX` (and `+` as a space when `plus_is_space`); malformed escapes are an error.
Result<std::string, RestError> percent_decode(std::string_view text, bool plus_is_space);

// Splits a form-encoded query string into decoded key/value pairs, in order.
Result<std::vector<std::pair<std::string, std::string>>, RestError> decode_form(std::string_view raw);

Result<std::vector<SelectItem>, RestError> parse_select(std::string_view text);
Result<FieldRef, RestError> parse_field(std::string_view text);
// "eq.1", "not.in.(1,2)", "wfts(english).cats & dogs", …
Result<Condition, RestError> parse_condition(const FieldRef& field, std::string_view text);
// "(a.eq.1,or(b.is.null,c.gt.2))"
Result<LogicTree, RestError> parse_logic_tree(bool is_or, bool negated, std::string_view text);
Result<std::vector<OrderTerm>, RestError> parse_order(std::string_view text);
// A comma-separated list of (optionally double-quoted) column names.
Result<std::vector<std::string>, RestError> parse_column_list(std::string_view text);

// The whole query string. Keys named in `rpc_argument_names` become function arguments.
Result<ApiQuery, RestError> parse_query(std::string_view raw, const std::set<std::string>& rpc_argument_names = {});

}  // namespace velmora::server::rest
