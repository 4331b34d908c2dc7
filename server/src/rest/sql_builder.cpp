/*
 * Turns read and write plans into PostgreSQL statements with numbered parameters. Each statement
 * function creates one SqlWriter, which collects bound values while the text grows, and takes the
 * parameters out once the text is complete. Filter values, JSON keys and request bodies are bound
 * and names are quoted, while type names, casts and column defaults are pasted as SQL text. Reads
 * recurse through their embeds, and writes that return rows are wrapped in a CTE that the same
 * read code then selects from.
 */
#include "rest/sql_builder.hpp"

#include <algorithm>
#include <cctype>

namespace velmora::server::rest {
namespace {

// Accepts an optional minus sign followed by at least one digit: "-1" and "0" pass, while "" and
// "-" do not.
bool is_integer_text(const std::string& text) {
    std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    return text.size() > start && std::all_of(text.begin() + static_cast<long>(start), text.end(),
                                              [](unsigned char c) { return std::isdigit(c); });
}

// Query parts of one read, so the count can reuse FROM and WHERE without ORDER and LIMIT.
struct ReadParts {
    std::string select_list;
    std::string from_where;
    std::string order_limit;
};

// Holds the state of a single statement: its parameters and a counter for aliases. Every fragment
// of the statement has to come from the same writer, or placeholder numbers and aliases would
// clash.
class SqlWriter {
public:
    explicit SqlWriter(std::string schema) : schema_(std::move(schema)) {}

    // The number is the value's position in the list, starting at $1. Fragments may be put
    // together in another order than they were bound, and one placeholder may appear in the text
    // twice, because the number alone ties it to its value.
    std::string bind(DbValue value) {
        params_.push_back(std::move(value));
        return "$" + std::to_string(params_.size());
    }
    // Empties the list, so call it last; a later bind would start again at $1.
    DbParams take_params() { return std::move(params_); }
    std::string qualified(const std::string& name) const { return quote_identifier(schema_) + "." + quote_identifier(name); }
    // All prefixes share one counter, so the first embed gets e1 and t2. Counting starts at 1,
    // which leaves t0 free for the outermost source.
    std::string next_alias(const char* prefix) { return std::string(prefix) + std::to_string(++aliases_); }

    // The expression of a column (with its JSON path) and the type a bound value compares as.
    std::pair<std::string, std::string> column(const ColumnExpr& expr, const std::string& alias) {
        // An empty column name means the source row itself, as for a function whose rows are
        // single values.
        std::string sql = expr.column.empty() ? quote_identifier(alias)
                                              : quote_identifier(alias) + "." + quote_identifier(expr.column);
        std::string type = expr.type;
        for (const auto& step : expr.json_path) {
            bool index = is_integer_text(step.key);
            // The key is bound, and its cast picks the operator: ::int selects an array element
            // and ::text an object member. The parentheses make the next step apply to the whole
            // expression so far, as in (("t0"."data"->$1::text)->>$2::int).
            sql = "(" + sql + (step.as_text ? "->>" : "->") + bind(step.key) + (index ? "::int" : "::text") + ")";
            type = step.as_text ? "text" : "jsonb";
        }
        // A json column yields json here, which has no equality operator; the cast makes the
        // expression match the jsonb type reported for it.
        if (!expr.json_path.empty() && !expr.json_path.back().as_text) sql += "::jsonb";
        return {sql, type};
    }

    // An empty type leaves the placeholder bare, so the server infers its type from the context.
    std::string typed(const std::string& placeholder, const std::string& type) {
        return type.empty() ? placeholder : placeholder + "::" + type;
    }

    std::string condition(const ConditionPlan& plan, const std::string& alias) {
        auto [expr, type] = column(plan.expr, alias);
        const Condition& c = plan.condition;
        std::string sql;
        // The whole list travels as one array parameter, for example "t0"."id" =
        // ANY($1::integer[]). An empty list is valid: ANY is then false and ALL is true.
        auto quantified = [&](const std::string& op, const std::string& lhs, const std::string& element_type) {
            std::string fn = c.quantifier == Quantifier::All ? "ALL" : "ANY";
            std::string array_type = element_type.empty() ? "" : element_type + "[]";
            return lhs + " " + op + " " + fn + "(" + typed(bind(array_literal(c.list)), array_type) + ")";
        };
        // Binds one value in the column's type, for example "t0"."age" > $1::integer, or passes
        // the list on when a quantifier is set.
        auto simple = [&](const std::string& op) {
            if (c.quantifier != Quantifier::None) return quantified(op, expr, type);
            return expr + " " + op + " " + typed(bind(c.value), type);
        };
        // Casting the column to text lets patterns work on other types too. An asterisk becomes %
        // for LIKE and ILIKE only, since it has its own meaning in the regular expressions that
        // share this code.
        auto textual = [&](const std::string& op) {
            std::string lhs = expr + "::text";
            if (c.quantifier != Quantifier::None) {
                std::vector<std::string> patterns = c.list;
                if (op.find("LIKE") != std::string::npos) {
                    for (auto& p : patterns) std::replace(p.begin(), p.end(), '*', '%');
                }
                std::string fn = c.quantifier == Quantifier::All ? "ALL" : "ANY";
                return lhs + " " + op + " " + fn + "(" + bind(array_literal(patterns)) + "::text[])";
            }
            std::string value = c.value;
            if (op.find("LIKE") != std::string::npos) std::replace(value.begin(), value.end(), '*', '%');
            return lhs + " " + op + " " + bind(value) + "::text";
        };
        auto text_search = [&](const char* function) {
            // The configuration is bound once and its placeholder is used on both sides, so
            // document and query are parsed alike. A tsvector column is already parsed and needs
            // it for the query only.
            std::string config = c.fts_config ? bind(*c.fts_config) + "::regconfig, " : "";
            std::string vector = type == "tsvector" ? expr : "to_tsvector(" + config + expr + "::text)";
            return vector + " @@ " + function + "(" + config + bind(c.value) + "::text)";
        };
        switch (c.op) {
            case FilterOperator::Eq: sql = simple("="); break;
            case FilterOperator::Neq: sql = simple("<>"); break;
            case FilterOperator::Gt: sql = simple(">"); break;
            case FilterOperator::Gte: sql = simple(">="); break;
            case FilterOperator::Lt: sql = simple("<"); break;
            case FilterOperator::Lte: sql = simple("<="); break;
            case FilterOperator::IsDistinct: sql = simple("IS DISTINCT FROM"); break;
            case FilterOperator::Like: sql = textual("LIKE"); break;
            case FilterOperator::Ilike: sql = textual("ILIKE"); break;
            case FilterOperator::Match: sql = textual("~"); break;
            case FilterOperator::Imatch: sql = textual("~*"); break;
            // The list form is used even without a quantifier, in which case it means ANY.
            case FilterOperator::In: sql = quantified("=", expr, type); break;
            case FilterOperator::Is:
                // IS takes a keyword rather than a parameter, so the value only selects fixed text
                // and is never copied into the SQL. Whatever matches none of the four words ends
                // up as IS UNKNOWN.
                if (c.value == "null") sql = expr + " IS NULL";
                else if (c.value == "not_null") sql = expr + " IS NOT NULL";
                else if (c.value == "true") sql = expr + " IS TRUE";
                else if (c.value == "false") sql = expr + " IS FALSE";
                else sql = expr + " IS UNKNOWN";
                break;
            case FilterOperator::Fts: sql = text_search("to_tsquery"); break;
            case FilterOperator::Plfts: sql = text_search("plainto_tsquery"); break;
            case FilterOperator::Phfts: sql = text_search("phraseto_tsquery"); break;
            case FilterOperator::Wfts: sql = text_search("websearch_to_tsquery"); break;
            case FilterOperator::Cs: sql = simple("@>"); break;
            case FilterOperator::Cd: sql = simple("<@"); break;
            case FilterOperator::Ov: sql = simple("&&"); break;
            case FilterOperator::Sl: sql = simple("<<"); break;
            case FilterOperator::Sr: sql = simple(">>"); break;
            case FilterOperator::Nxr: sql = simple("&<"); break;
            case FilterOperator::Nxl: sql = simple("&>"); break;
            case FilterOperator::Adj: sql = simple("-|-"); break;
        }
        // NOT over a null result is still null, so a negated comparison does not bring in rows
        // whose column is null.
        return c.negated ? "NOT (" + sql + ")" : sql;
    }

    // Each child is wrapped in parentheses, so AND and OR can be nested without relying on
    // precedence: an or-group of a and b becomes ((a) OR (b)).
    std::string filter_tree(const FilterPlan& plan, const std::string& alias) {
        if (const auto* condition = std::get_if<ConditionPlan>(&plan)) return this->condition(*condition, alias);
        const auto& logic = std::get<LogicPlan>(plan);
        std::string joined;
        for (const auto& child : logic.children) {
            if (!joined.empty()) joined += logic.is_or ? " OR " : " AND ";
            joined += "(" + filter_tree(child, alias) + ")";
        }
        // An empty group takes the neutral value of its operator, so it still forms a valid
        // condition; negation is applied afterwards and turns an empty and-group into FALSE.
        if (joined.empty()) joined = logic.is_or ? "FALSE" : "TRUE";
        return logic.negated ? "NOT (" + joined + ")" : "(" + joined + ")";
    }

    std::string source(const SourcePlan& source, const std::string& alias, const std::string& arguments_json) {
        switch (source.kind) {
            case SourcePlan::Kind::Relation: return qualified(source.name) + " AS " + quote_identifier(alias);
            // A CTE exists only within its statement, so its name must not carry the schema.
            case SourcePlan::Kind::Cte: return quote_identifier(source.name) + " AS " + quote_identifier(alias);
            case SourcePlan::Kind::Function: return function_source(*source.function, source.arguments, arguments_json, alias);
        }
        return "";
    }

    std::string function_source(const Function& function, const std::vector<std::string>& arguments,
                                const std::string& arguments_json, const std::string& alias) {
        // Without arguments nothing is bound and the JSON is not used.
        if (arguments.empty()) return qualified(function.name) + "() AS " + quote_identifier(alias);
        std::string definitions;
        std::string call;
        // Walking the function's own list gives the names and types their declared order.
        // Arguments left out of the call are skipped, and the named notation lets PostgreSQL fill
        // in their defaults.
        for (const auto& argument : function.arguments) {
            if (std::find(arguments.begin(), arguments.end(), argument.name) == arguments.end()) continue;
            if (!definitions.empty()) {
                definitions += ", ";
                call += ", ";
            }
            definitions += quote_identifier(argument.name) + " " + argument.type;
            call += quote_identifier(argument.name) + " => \"pgrst_args\"." + quote_identifier(argument.name);
        }
        // The server unpacks the JSON object into typed columns, and LATERAL lets the call refer
        // to them: json_to_record($1::json) AS "pgrst_args"("a" integer) CROSS JOIN LATERAL
        // "public"."f"("a" => "pgrst_args"."a") AS "t0".
        return "json_to_record(" + bind(arguments_json) + "::json) AS \"pgrst_args\"(" + definitions +
               ") CROSS JOIN LATERAL " + qualified(function.name) + "(" + call + ") AS " + quote_identifier(alias);
    }

    std::string join_condition(const JoinPlan& join, const std::string& child, const std::string& parent) {
        std::vector<std::string> terms;
        // In a direct join the near column belongs to the child and the far column to the parent;
        // in both junction lists the near column belongs to the junction table.
        for (const auto& pair : join.direct) {
            terms.push_back(quote_identifier(child) + "." + quote_identifier(pair.near_column) + " = " +
                            quote_identifier(parent) + "." + quote_identifier(pair.far_column));
        }
        if (join.junction) {
            std::string junction = next_alias("j");
            std::string inner;
            for (const auto& pair : join.junction_to_child) {
                inner += " AND " + quote_identifier(junction) + "." + quote_identifier(pair.near_column) + " = " +
                         quote_identifier(child) + "." + quote_identifier(pair.far_column);
            }
            for (const auto& pair : join.junction_to_parent) {
                inner += " AND " + quote_identifier(junction) + "." + quote_identifier(pair.near_column) + " = " +
                         quote_identifier(parent) + "." + quote_identifier(pair.far_column);
            }
            // EXISTS returns a child row once even when several junction rows link it to the
            // parent, where a join would repeat it. WHERE TRUE lets every pair be added with a
            // leading AND.
            terms.push_back("EXISTS (SELECT 1 FROM " + qualified(*join.junction) + " AS " + quote_identifier(junction) +
                            " WHERE TRUE" + inner + ")");
        }
        std::string joined;
        for (const auto& term : terms) joined += (joined.empty() ? "" : " AND ") + term;
        return joined;
    }

    // One level of a read: its own columns, its embeds as lateral joins, its filters and order.
    ReadParts read(const ReadPlan& plan, const std::string& alias, const std::string& arguments_json,
                   const std::string& parent_alias, const JoinPlan* join) {
        ReadParts parts;
        std::vector<std::string> selected;
        std::vector<std::string> where;
        std::string joins;
        // The link to the parent goes into WHERE, so the child's from_where is complete on its own
        // and can be reused in the EXISTS test for inner embeds.
        if (join) where.push_back(join_condition(*join, alias, parent_alias));
        for (const auto& filter : plan.filters) where.push_back(filter_tree(filter, alias));

        std::vector<std::string> embed_aliases;
        for (const auto& embed : plan.embeds) {
            std::string embed_alias = next_alias("e");
            std::string child_alias = next_alias("t");
            // The child is built by the same function, with this level's alias as its parent. It
            // shares the writer, so its parameters and aliases continue the same numbering.
            ReadParts child = read(embed.child, child_alias, arguments_json, alias, &embed.join);
            std::string child_sql = "SELECT " + child.select_list + child.from_where + child.order_limit;
            std::string rows = "(" + child_sql + ") AS \"pgrst_embedded\"";
            std::string value;
            if (embed.spread) {
                // A spread puts the child's columns straight into the parent row, so one row is
                // taken unless the child sets its own limit. LEFT JOIN with ON TRUE keeps parents
                // without a child and gives them nulls.
                joins += " LEFT JOIN LATERAL (" + child_sql + (embed.child.limit ? "" : " LIMIT 1") + ") AS " +
                         quote_identifier(embed_alias) + " ON TRUE";
            } else {
                if (embed.count_only) {
                    // A count has the shape of a one-element list, such as [{"count": 3}].
                    value = "json_build_array(json_build_object('count', count(*)))";
                } else if (embed.to_one) {
                    // This is not an aggregate: without a child row the left join leaves null, and
                    // the parent row stays single only because a to-one child gives at most one
                    // row.
                    value = "row_to_json(\"pgrst_embedded\")";
                } else {
                    // json_agg over no rows is null, so coalesce turns that into an empty list.
                    value = "coalesce(json_agg(\"pgrst_embedded\"), '[]')";
                }
                joins += " LEFT JOIN LATERAL (SELECT " + value + " AS \"pgrst_value\" FROM " + rows + ") AS " +
                         quote_identifier(embed_alias) + " ON TRUE";
            }
            // The lateral join alone never drops a parent, so an inner embed also needs this test.
            // It uses the child's filters but not its order, limit or offset, and repeating its
            // aliases is harmless since each subquery has its own scope.
            if (embed.inner) {
                where.push_back("EXISTS (SELECT 1" + child.from_where + ")");
            }
            // Kept in step with plan.embeds, because output.embed indexes both lists.
            embed_aliases.push_back(embed_alias);
        }

        for (const auto& output : plan.outputs) {
            switch (output.kind) {
                case OutputItem::Kind::Star:
                    // A row that is a single value gets the name pgrst_value, which read_response
                    // uses to unwrap it again.
                    selected.push_back(plan.source.scalar_rows ? quote_identifier(alias) + " AS \"pgrst_value\""
                                                               : quote_identifier(alias) + ".*");
                    break;
                case OutputItem::Kind::Field: {
                    auto [expr, type] = column(output.expr, alias);
                    // The parentheses make the cast apply to the whole expression and not just to
                    // its last part.
                    if (output.cast) expr = "(" + expr + ")::" + *output.cast;
                    selected.push_back(expr + " AS " + quote_identifier(output.name));
                    break;
                }
                case OutputItem::Kind::Embed: {
                    const auto& embed = plan.embeds[output.embed];
                    const auto& embed_alias = embed_aliases[output.embed];
                    // A hidden embed keeps its join and its inner condition but adds no output
                    // column; a count is shown even when hidden.
                    if (embed.hidden && !embed.count_only) break;
                    if (embed.spread) {
                        selected.push_back(quote_identifier(embed_alias) + ".*");
                    } else {
                        selected.push_back(quote_identifier(embed_alias) + ".\"pgrst_value\" AS " +
                                           quote_identifier(output.name));
                    }
                    break;
                }
            }
        }
        // With no outputs the list stays empty, which PostgreSQL accepts: the rows are still
        // there, only without columns.
        for (std::size_t i = 0; i < selected.size(); ++i) parts.select_list += (i ? ", " : "") + selected[i];
        parts.from_where = " FROM " + source(plan.source, alias, arguments_json) + joins;
        for (std::size_t i = 0; i < where.size(); ++i) parts.from_where += (i ? " AND " : " WHERE ") + where[i];

        std::string order;
        for (const auto& term : plan.order) {
            auto [expr, type] = column(term.expr, alias);
            order += (order.empty() ? " ORDER BY " : ", ") + expr + (term.descending ? " DESC" : " ASC");
            // When neither is asked for, PostgreSQL's default applies: nulls come last in
            // ascending and first in descending order.
            if (term.nulls == NullsOrder::First) order += " NULLS FIRST";
            if (term.nulls == NullsOrder::Last) order += " NULLS LAST";
        }
        parts.order_limit = order;
        if (plan.limit) parts.order_limit += " LIMIT " + bind(std::to_string(*plan.limit)) + "::bigint";
        if (plan.offset) parts.order_limit += " OFFSET " + bind(std::to_string(*plan.offset)) + "::bigint";
        return parts;
    }

    // The result is one row with three columns: the total, the number of rows returned and the
    // JSON array as text. With 120 matches and a limit of 10 that is 120, 10 and ten items.
    // Without with_total the first column is null and the extra count is not run.
    std::string read_response(const ReadPlan& plan, bool with_total, const std::string& arguments_json) {
        ReadParts parts = read(plan, "t0", arguments_json, "", nullptr);
        // Counting over from_where alone ignores limit and offset. It repeats placeholders already
        // used in the main query, so nothing more has to be bound.
        std::string total = with_total ? "(SELECT count(*) FROM (SELECT 1" + parts.from_where + ") AS \"pgrst_all\")"
                                       : "NULL::bigint";
        // Scalar rows are unwrapped, so a set of integers reads [1,2] and not a list of objects.
        std::string row = plan.source.scalar_rows ? "\"pgrst_row\".\"pgrst_value\"" : "\"pgrst_row\"";
        return "SELECT " + total + ", count(*), coalesce(json_agg(" + row + "), '[]')::text FROM (SELECT " +
               parts.select_list + parts.from_where + parts.order_limit + ") AS \"pgrst_row\"";
    }

private:
    std::string schema_;
    DbParams params_;
    int aliases_ = 0;
};

std::string column_list(const std::vector<std::string>& columns, const std::string& prefix = "") {
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) out += (i ? ", " : "") + prefix + quote_identifier(columns[i]);
    return out;
}

}  // namespace

// Doubles embedded quotes, so a"b becomes "a""b", and keeps case and special characters as they
// are.
std::string quote_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        if (c == '\0') continue;  // never valid in an identifier; dropping it keeps the quoting sound
        out += c;
    }
    return out + "\"";
}

// Quoting every item keeps commas, braces, empty strings and the word NULL as plain text: the
// items a and b"c become {"a","b\"c"}. No items give {}.
std::string array_literal(const std::vector<std::string>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// The true passed to set_config limits each setting to the current transaction. This statement
// must therefore run in the same transaction as the queries that depend on the role and claims,
// and before them.
SqlStatement session_statement(const std::string& role, const std::string& claims_json, const std::string& method,
                               const std::string& path, const std::string& headers_json) {
    return {"SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
            "set_config('request.method', $3, true), set_config('request.path', $4, true), "
            "set_config('request.headers', $5, true)",
            {role, claims_json, method, path, headers_json}};
}

SqlStatement read_statement(const std::string& schema, const ReadPlan& plan, bool with_total,
                            const std::string& arguments_json) {
    SqlWriter writer(schema);
    std::string sql = writer.read_response(plan, with_total, arguments_json);
    return {std::move(sql), writer.take_params()};
}

// Produces a single text column rather than the three of read_response. A void function gives null
// there but still runs, because the call stands in FROM.
SqlStatement single_call_statement(const std::string& schema, const Function& function,
                                   const std::vector<std::string>& arguments, const std::string& arguments_json) {
    SqlWriter writer(schema);
    std::string source = writer.function_source(function, arguments, arguments_json, "t0");
    std::string value;
    switch (function.shape) {
        case ReturnShape::Void: value = "NULL::text"; break;
        case ReturnShape::Scalar: value = "to_json(\"t0\")::text"; break;
        case ReturnShape::Composite: value = "row_to_json(\"t0\")::text"; break;
    }
    std::string sql = "SELECT " + value + " FROM " + source;
    return {std::move(sql), writer.take_params()};
}

SqlStatement insert_statement(const std::string& schema, const WritePlan& plan, const std::string& rows_json,
                              bool representation) {
    SqlWriter writer(schema);
    const Relation& relation = *plan.relation;
    std::string table = writer.qualified(relation.name);
    // The body is bound first and so is $1; column names and anything read back afterwards take
    // later numbers.
    std::string body = writer.bind(rows_json);
    std::string values;
    for (const auto& name : plan.columns) {
        std::string field = "\"pgrst_rec\"." + quote_identifier(name);
        if (plan.missing_default) {
            const Column* column = relation.column(name);
            std::string fallback = column && column->default_expression ? *column->default_expression : "NULL";
            // The ? operator tests whether the JSON object has the key. A row that omits the
            // column gets its default, while one that sends an explicit null keeps the null;
            // without missing_default both become null.
            field = "CASE WHEN \"pgrst_elem\" ? " + writer.bind(name) + "::text THEN " + field + " ELSE " + fallback + " END";
        }
        values += (values.empty() ? "" : ", ") + field;
    }
    std::string sql = "INSERT INTO " + table + " AS \"pgrst_target\"";
    if (!plan.columns.empty()) sql += " (" + column_list(plan.columns) + ")";
    // Each array element becomes one row, converted to the column types by jsonb_populate_record.
    // The ordinality column makes rows go in in the order of the body. With no columns both lists
    // are empty, and each element inserts a row of defaults.
    sql += " SELECT " + values + " FROM jsonb_array_elements(" + body +
           "::jsonb) WITH ORDINALITY AS \"pgrst_body\"(\"pgrst_elem\", \"pgrst_ord\") CROSS JOIN LATERAL "
           "jsonb_populate_record(NULL::" + table + ", \"pgrst_elem\") AS \"pgrst_rec\" ORDER BY \"pgrst_ord\"";
    if (plan.merge_duplicates || plan.ignore_duplicates) {
        sql += " ON CONFLICT";
        // DO NOTHING works without a conflict target, but PostgreSQL requires one for DO UPDATE,
        // so a merging plan has to name its columns.
        if (!plan.on_conflict.empty()) sql += " (" + column_list(plan.on_conflict) + ")";
        // Merging wins if both flags are set. With no columns there is nothing to assign, so a
        // merge falls back to DO NOTHING.
        if (plan.merge_duplicates && !plan.columns.empty()) {
            std::string sets;
            for (const auto& name : plan.columns) {
                sets += (sets.empty() ? "" : ", ") + quote_identifier(name) + " = EXCLUDED." + quote_identifier(name);
            }
            sql += " DO UPDATE SET " + sets;
        } else {
            sql += " DO NOTHING";
        }
    }
    if (!representation) return {std::move(sql), writer.take_params()};
    // The rows are read from RETURNING because a SELECT in the same statement sees the table as it
    // was before the write. The returning plan therefore has to use the CTE pgrst_written as its
    // source, and it needs no function arguments, hence the empty object.
    sql = "WITH \"pgrst_written\" AS (" + sql + " RETURNING \"pgrst_target\".*) " +
          writer.read_response(plan.returning, false, "{}");
    return {std::move(sql), writer.take_params()};
}

// The object becomes a single typed row, so each target row is matched once. The plan must name at
// least one column, since SET cannot be empty; a named column missing from the object is set to
// null.
SqlStatement update_statement(const std::string& schema, const WritePlan& plan, const std::string& object_json,
                              bool representation) {
    SqlWriter writer(schema);
    std::string table = writer.qualified(plan.relation->name);
    std::string sets;
    for (const auto& name : plan.columns) {
        sets += (sets.empty() ? "" : ", ") + quote_identifier(name) + " = \"pgrst_rec\"." + quote_identifier(name);
    }
    std::string sql = "UPDATE " + table + " AS \"t0\" SET " + sets + " FROM jsonb_populate_record(NULL::" + table +
                      ", " + writer.bind(object_json) + "::jsonb) AS \"pgrst_rec\"";
    // Filters use the alias t0 given to the target table and are joined with AND. Without filters
    // there is no WHERE, and the update covers every row the role may change.
    for (std::size_t i = 0; i < plan.filters.size(); ++i) {
        sql += (i ? " AND " : " WHERE ") + writer.filter_tree(plan.filters[i], "t0");
    }
    if (!representation) return {std::move(sql), writer.take_params()};
    sql = "WITH \"pgrst_written\" AS (" + sql + " RETURNING \"t0\".*) " + writer.read_response(plan.returning, false, "{}");
    return {std::move(sql), writer.take_params()};
}

// Builds its filters as update_statement does, so an empty filter list covers the whole table. The
// deleted rows can be returned only through RETURNING, which the CTE passes on to the read.
SqlStatement delete_statement(const std::string& schema, const WritePlan& plan, bool representation) {
    SqlWriter writer(schema);
    std::string sql = "DELETE FROM " + writer.qualified(plan.relation->name) + " AS \"t0\"";
    for (std::size_t i = 0; i < plan.filters.size(); ++i) {
        sql += (i ? " AND " : " WHERE ") + writer.filter_tree(plan.filters[i], "t0");
    }
    if (!representation) return {std::move(sql), writer.take_params()};
    sql = "WITH \"pgrst_written\" AS (" + sql + " RETURNING \"t0\".*) " + writer.read_response(plan.returning, false, "{}");
    return {std::move(sql), writer.take_params()};
}

}  // namespace velmora::server::rest
