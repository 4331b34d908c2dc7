/*
 * Serves a REST request from path to response. RestService::handle checks path, schema and caller,
 * gathers them in a Call and passes it to read_table, write_table or call_function. Each of these
 * parses the query, plans it against the cached schema, builds one statement and hands it to
 * RequestRunner, which runs it under the caller's session settings. Failures travel back as
 * RestError and become a response in one place, at the end of handle. The schema cache is the
 * state shared between requests; until one is loaded, handle answers 503.
 */
#include "rest/rest_service.hpp"

#include <chrono>
#include <functional>
#include <iostream>

#include <nlohmann/json.hpp>

#include "rest/caller.hpp"
#include "rest/planner.hpp"
#include "rest/prefer.hpp"
#include "rest/query_parser.hpp"
#include "rest/rest_response.hpp"
#include "rest/sql_builder.hpp"

namespace velmora::server::rest {
namespace {

// Holds the request by reference, so it must not outlive handle's argument. Its shared_ptr keeps
// the schema cache alive, and with it the relations and functions that plans point into, even if a
// reload swaps the cache meanwhile.
struct Call {
    const HttpRequest& request;
    Caller caller;
    Preferences prefer;
    bool single = false;
    std::shared_ptr<const SchemaCache> cache;
};

using RowCheck = std::function<std::optional<RestError>(const QueryResult&)>;

// A name that occurs twice keeps its last value. Bytes that are not valid UTF-8 are replaced,
// because a strict dump would throw on a header the client chose.
std::string headers_json(const HttpRequest& request) {
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : request.headers) headers[name] = value;
    return headers.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

long long as_number(const DbValue& value) { return value ? std::atoll(value->c_str()) : 0; }

// The JSON text of one row out of a json_agg array of exactly one element.
std::string only_element(const std::string& array) {
    // An object's braces stop both searches: for `[{"id":1}]` start is 1 and end is 8, and the 8
    // characters between are the object. With more elements the commas would remain, so the
    // single-row check has to run first.
    auto start = array.find_first_not_of(" \n[");
    auto end = array.find_last_not_of(" \n]");
    return array.substr(start, end - start + 1);
}

}  // namespace

RestService::RestService(Database& database, RestSettings settings)
    : database_(database), settings_(std::move(settings)) {}

std::shared_ptr<const SchemaCache> RestService::cache() const {
    // The lock covers only the copy of the pointer; the caller then reads its snapshot without
    // holding it.
    std::lock_guard lock(cache_mutex_);
    return cache_;
}

Result<void, DbError> RestService::reload_schema() {
    std::shared_ptr<SchemaCache> loaded;
    auto outcome = database_.transaction([&](Transaction& tx) -> Result<void, DbError> {
        auto cache = SchemaCache::load(tx, settings_.schema);
        if (!cache) return fail(cache.error());
        loaded = std::make_shared<SchemaCache>(std::move(cache).value());
        return {};
    });
    // A failed load or transaction leaves the previous cache in service.
    if (!outcome) return outcome;
    // Loading is finished before the lock is taken, so requests wait for a pointer swap and not
    // for database work. Requests already running keep the old cache through their own pointer.
    std::lock_guard lock(cache_mutex_);
    cache_ = std::move(loaded);
    return {};
}

namespace {

class RequestRunner {
public:
    RequestRunner(Database& database, Call& call) : database_(database), call_(call) {}

    // The caller's session settings and the statement go to the database in one exchange; a
    // check (single()) sees the result before the commit and rolls the request back when it fails.
    Result<QueryResult, RestError> run(const SqlStatement& statement, const RowCheck& check = {}) {
        std::optional<RestError> refused;
        auto session = session_statement(call_.caller.role, call_.caller.claims.dump(), call_.request.method,
                                         call_.request.path, headers_json(call_.request));
        KeepResult keep;
        // The assignment inside the negation is intended: it stores the check's error for the code
        // below and yields true, meaning keep, only when there was none. An absent check leaves
        // `keep` unset.
        if (check) keep = [&](const QueryResult& result) { return !(refused = check(result)); };
        auto result = database_.run_statements({{session.sql, session.params}, {statement.sql, statement.params}}, keep);
        // Looked at before the result, so that a request rolled back by its check is answered with
        // the check's own error.
        if (refused) return fail(*refused);
        if (!result) {
            // Must come after run_statements has returned, when the refused transaction is over.
            // The caller still gets the original error, whether or not the recording succeeds.
            record_name_block(result.error());
            return fail(from_database_error(result.error(), call_.caller.role != "anon"));
        }
        return std::move(result).value();
    }

private:
    // A text refused for naming a student rolled back with everything else, so the attempt is
    // recorded here in a transaction of its own, for the hourly limit of such attempts.
    void record_name_block(const DbError& error) {
        // Both the state and the constraint name must match, as P0001 is the general state of a
        // raised exception and would also cover unrelated refusals.
        if (error.sqlstate != "P0001" || error.constraint != "student_names") return;
        const auto& sub = call_.caller.claims.value("sub", nlohmann::json());
        // The attempt is counted against the caller's `sub`, so a caller without a text `sub`
        // leaves nothing to record.
        if (!sub.is_string()) return;
        const nlohmann::json service_claims{{"role", "service_role"}};
        // The recording runs with the service role and its own claims instead of the caller's,
        // with a fixed method and path and no headers.
        auto session = session_statement("service_role", service_claims.dump(), "POST", "/rest/v1", "{}");
        auto recorded = database_.run_statements(
            {{session.sql, session.params},
             {"SELECT app_private.record_name_block($1::uuid, $2)",
              {sub.get<std::string>(), call_.request.method + " " + call_.request.path + "?" + call_.request.query + "\n" +
                                           call_.request.body}}});
        // A failure here is only logged, for example when `sub` does not cast to uuid.
        if (!recorded) {
            std::cerr << "velmora-server: recording a name-blocked attempt failed: " << recorded.error().sqlstate << " "
                      << recorded.error().message << "\n";
        }
    }

    Database& database_;
    Call& call_;
};

// `count_column` is the column of the first row that holds the number of rows, because the rows
// themselves arrive folded into one JSON value. Without `single` the returned function is empty,
// which run takes as no check.
RowCheck single_check(bool single, std::size_t count_column) {
    if (!single) return {};
    return [count_column](const QueryResult& result) -> std::optional<RestError> {
        long long rows = result.rows.empty() ? 0 : as_number(result.rows[0][count_column]);
        if (rows != 1) return not_one_row(rows);
        return std::nullopt;
    };
}

// Builds the answer of a read-shaped result: total, page rows, JSON array.
HttpResponse read_answer(const Call& call, const QueryResult& result, unsigned status, long long offset) {
    // The statement yields one row: column 0 is the total, null when it was not counted, column 1
    // the rows on this page, and column 2 their JSON array. An offset of 0 with 25 rows and a
    // total of 3573 gives "0-24/3573".
    const auto& row = result.rows.at(0);
    long long rows = as_number(row[1]);
    std::optional<long long> total;
    if (row[0]) total = as_number(row[0]);
    std::string body = row[2].value_or("[]");
    if (call.single) body = only_element(body);
    HttpResponse response = json_response(status, std::move(body));
    response.set_header("Content-Range", content_range(offset, rows, total));
    return response;
}

Result<HttpResponse, RestError> read_table(Database& database, Call& call, const std::string& table) {
    auto query = parse_query(call.request.query);
    if (!query) return fail(query.error());
    auto relation = find_relation(*call.cache, table);
    if (!relation) return fail(relation.error());
    SourcePlan source{SourcePlan::Kind::Relation, table, nullptr, {}, false};
    auto plan = plan_read(*call.cache, source, (*relation)->columns, table, *query);
    if (!plan) return fail(plan.error());
    auto statement = read_statement(call.cache->schema, *plan, call.prefer.count);
    // Column 1 is the page's row count, the same column read_answer reads, so a change to the
    // statement's column order has to reach both.
    auto result = RequestRunner(database, call).run(statement, single_check(call.single, 1));
    if (!result) return fail(result.error());
    return read_answer(call, *result, 200, plan->offset.value_or(0));
}

Result<HttpResponse, RestError> write_table(Database& database, Call& call, const std::string& table) {
    auto query = parse_query(call.request.query);
    if (!query) return fail(query.error());
    auto relation = find_relation(*call.cache, table);
    if (!relation) return fail(relation.error());

    WriteRequest write;
    const std::string& method = call.request.method;
    // Whatever is not POST or PATCH becomes a delete, so the caller has to have narrowed the
    // method down to these three, as handle does.
    write.kind = method == "POST" ? WriteRequest::Kind::Insert
               : method == "PATCH" ? WriteRequest::Kind::Update
                                   : WriteRequest::Kind::Delete;
    write.merge_duplicates = call.prefer.merge_duplicates;
    write.ignore_duplicates = call.prefer.ignore_duplicates;
    write.missing_default = call.prefer.missing_default;
    nlohmann::json body;
    if (write.kind != WriteRequest::Kind::Delete) {
        // The last argument turns exceptions off: bad or empty text gives a discarded value,
        // answered with 400 below.
        body = nlohmann::json::parse(call.request.body, nullptr, false);
        if (body.is_discarded()) {
            return fail(RestError{400, "PGRST102", "Empty or invalid json", std::nullopt, std::nullopt});
        }
        // The plan request only points at `body`, which is why `body` is declared outside this
        // block and has to live until plan_write returns.
        write.body = &body;
    }
    auto plan = plan_write(*call.cache, **relation, write, *query);
    if (!plan) return fail(plan.error());

    const bool representation = call.prefer.return_representation;
    const unsigned success = write.kind == WriteRequest::Kind::Insert ? 201 : representation ? 200 : 204;
    // Tested after planning, so errors in the query or body are still reported although no
    // statement is run. With `single`, zero rows is an error here too.
    if (write.kind == WriteRequest::Kind::Update && plan->columns.empty()) {
        // An empty update changes nothing; answer as for no matching rows.
        if (call.single) return fail(not_one_row(0));
        if (!representation) return HttpResponse{204, {}, ""};
        return json_response(200, "[]");
    }
    // An empty array has no rows to insert, so the answer is given without going to the database.
    if (write.kind == WriteRequest::Kind::Insert && body.is_array() && body.empty()) {
        return representation ? json_response(201, "[]") : HttpResponse{201, {}, ""};
    }

    SqlStatement statement;
    switch (write.kind) {
        case WriteRequest::Kind::Insert:
            // A lone object is wrapped so that the statement always receives an array: `{"a":1}`
            // becomes `[{"a":1}]`. The client's own text is used, not a new dump of the parsed
            // body.
            statement = insert_statement(call.cache->schema, *plan,
                                         body.is_array() ? call.request.body : "[" + call.request.body + "]",
                                         representation);
            break;
        case WriteRequest::Kind::Update:
            statement = update_statement(call.cache->schema, *plan, call.request.body, representation);
            break;
        case WriteRequest::Kind::Delete:
            statement = delete_statement(call.cache->schema, *plan, representation);
            break;
    }
    RowCheck check;
    if (call.single) {
        // With a representation the statement returns one summary row, so the count is read from
        // its column. Without one there is no such row and the affected count decides. Either way
        // the check runs before the commit, so a write that hits several rows is undone.
        check = representation ? single_check(true, 1) : RowCheck([](const QueryResult& r) -> std::optional<RestError> {
            if (r.affected != 1) return not_one_row(r.affected);
            return std::nullopt;
        });
    }
    auto result = RequestRunner(database, call).run(statement, check);
    if (!result) return fail(result.error());
    if (representation) {
        HttpResponse response = read_answer(call, *result, success, 0);
        if (call.prefer.count) {
            long long rows = as_number(result->rows.at(0)[1]);
            // Relies on read_answer setting Content-Range last, which puts it at the back; a
            // header added after it there would be overwritten instead. Here the total is the
            // number of written rows, so 3 rows give "0-2/3".
            response.headers.back().second = content_range(0, rows, rows);
        }
        return response;
    }
    HttpResponse response{success, {}, ""};
    response.set_header("Content-Range", "*/" + (call.prefer.count ? std::to_string(result->affected) : "*"));
    return response;
}

Result<HttpResponse, RestError> call_function(Database& database, Call& call, const std::string& name) {
    // Arguments: the JSON body of a POST, or the query parameters named like arguments on GET.
    std::set<std::string> argument_names;
    // Functions may be overloaded, so the names of all overloads are gathered; which one is meant
    // is settled later from the arguments given.
    auto [first, last] = call.cache->functions.equal_range(name);
    for (auto it = first; it != last; ++it) {
        for (const auto& argument : it->second.arguments) argument_names.insert(argument.name);
    }
    bool via_get = call.request.method == "GET" || call.request.method == "HEAD";
    // On POST the set is empty, so a parameter such as `limit` keeps its query meaning even if the
    // function has an argument of that name. On GET the argument wins.
    auto query = parse_query(call.request.query, via_get ? argument_names : std::set<std::string>{});
    if (!query) return fail(query.error());
    nlohmann::json arguments = nlohmann::json::object();
    if (via_get) {
        // Values from the query string are stored as JSON strings, whatever type the argument has.
        // An empty POST body likewise leaves the empty object, a call without arguments.
        for (const auto& [key, value] : query->rpc_arguments) arguments[key] = value;
    } else if (!call.request.body.empty()) {
        arguments = nlohmann::json::parse(call.request.body, nullptr, false);
        if (arguments.is_discarded() || !arguments.is_object()) {
            return fail(RestError{400, "PGRST102", "Empty or invalid json", "Function arguments are one JSON object",
                                  std::nullopt});
        }
    }
    std::vector<std::string> given;
    for (const auto& [key, value] : arguments.items()) given.push_back(key);
    // The overload is looked up by the names of the arguments given, not by their values or types.
    auto function = find_function(*call.cache, name, given);
    if (!function) return fail(function.error());
    const Function& fn = **function;
    const std::string arguments_json = arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    if (!fn.returns_set) {
        auto statement = single_call_statement(call.cache->schema, fn, given, arguments_json);
        auto result = RequestRunner(database, call).run(statement);
        if (!result) return fail(result.error());
        if (fn.shape == ReturnShape::Void) return HttpResponse{204, {}, ""};
        // A void function has run by now and is answered with 204 above. Otherwise the first
        // column already holds JSON text, and a missing row or null value is sent as `null`.
        DbValue value = result->rows.empty() ? DbValue() : result->rows[0][0];
        return json_response(200, value.value_or("null"));
    }

    SourcePlan source{SourcePlan::Kind::Function, name, &fn, given, fn.shape == ReturnShape::Scalar};
    std::vector<Column> columns = fn.out_columns;
    std::string relation_name;
    // When the function returns rows of a cached relation, the plan gets that relation's columns
    // and name, just as read_table passes them. Otherwise the declared output columns are used and
    // the name stays empty.
    if (fn.return_relation) {
        if (const Relation* relation = call.cache->relation(*fn.return_relation)) {
            columns = relation->columns;
            relation_name = relation->name;
        }
    }
    auto plan = plan_read(*call.cache, source, columns, relation_name, *query);
    if (!plan) return fail(plan.error());
    auto statement = read_statement(call.cache->schema, *plan, call.prefer.count, arguments_json);
    auto result = RequestRunner(database, call).run(statement, single_check(call.single, 1));
    if (!result) return fail(result.error());
    return read_answer(call, *result, 200, plan->offset.value_or(0));
}

}  // namespace

HttpResponse RestService::handle(const HttpRequest& request) {
    // The lambda is called at once, so each check can return early with its error while the
    // conversion to a response stays in one place.
    auto answer = [&]() -> Result<HttpResponse, RestError> {
        // Taken once per request, so that parsing, planning and SQL all see the same schema even
        // if a reload happens in between.
        auto cache = this->cache();
        if (!cache) return fail(RestError{503, "PGRST002", "Could not query the database for the schema cache. Retrying.",
                                          std::nullopt, std::nullopt});
        // The path has to begin with "/rest/v1": that length is cut off without comparing it.
        std::string_view rest = std::string_view(request.path).substr(std::string_view("/rest/v1").size());
        if (rest.empty() || rest == "/") return json_response(200, "{}");
        rest.remove_prefix(1);
        bool is_rpc = rest.starts_with("rpc/");
        if (is_rpc) rest.remove_prefix(4);
        // In a path `+` is an ordinary character, hence false. The slash test follows decoding, so
        // "a%2Fb" is refused just like "a/b".
        auto name = percent_decode(rest, false);
        if (!name) return fail(name.error());
        if (name->empty() || name->find('/') != std::string::npos) {
            return fail(RestError{404, "PGRST125", "Invalid path specified in request URL", std::nullopt, std::nullopt});
        }

        const std::string& method = request.method;
        const bool reading = method == "GET" || method == "HEAD";
        // Reads name their schema in accept-profile and other methods in content-profile, function
        // calls by POST included. Without the header the cached schema is used.
        auto profile = request.header(reading ? "accept-profile" : "content-profile");
        if (profile && *profile != cache->schema) {
            return fail(RestError{406, "PGRST106", "The schema must be one of the following: " + cache->schema,
                                  std::nullopt, std::nullopt});
        }
        auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
        auto caller = identify_caller(request, settings_.jwt_secret, settings_.publishable_key, now);
        if (!caller) return fail(caller.error());

        Call call{request, std::move(caller).value(), parse_prefer(request.header("prefer").value_or("")), false, cache};
        // A substring search, so the media type is also found within a longer Accept list or with
        // parameters after it.
        call.single = request.header("accept").value_or("").find("application/vnd.pgrst.object+json") != std::string_view::npos;

        if (is_rpc) {
            if (!reading && method != "POST") {
                return fail(RestError{405, "PGRST117", "Unsupported HTTP method: " + method, std::nullopt, std::nullopt});
            }
            return call_function(database_, call, *name);
        }
        if (reading) return read_table(database_, call, *name);
        if (method == "POST" || method == "PATCH" || method == "DELETE") return write_table(database_, call, *name);
        return fail(RestError{405, "PGRST117", "Unsupported HTTP method: " + method, std::nullopt, std::nullopt});
    }();
    if (!answer) return error_response(answer.error());
    return std::move(answer).value();
}

}  // namespace velmora::server::rest
