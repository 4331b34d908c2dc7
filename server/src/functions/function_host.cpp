/*
 * Routes a request to a handler by name and wraps its result as JSON. The name is looked up first,
 * then the caller is identified, and only then is the body parsed, so each refusal comes before
 * the next step's work. Handlers reach the database through the context, where both access methods
 * share run_as and differ only in the role and claims they present.
 */
#include "functions/function_host.hpp"

#include <chrono>
#include <iostream>

#include "rest/sql_builder.hpp"

namespace velmora::server::functions {
namespace {

HttpResponse json_response(const FunctionReply& reply) {
    HttpResponse response;
    response.status = reply.status;
    response.set_header("Content-Type", "application/json");
    // With the replace handler, invalid UTF-8 in a reply becomes the replacement character; the
    // default would throw.
    response.body = reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

Result<void, DbError> run_as(Database& database, const rest::Caller& who, const Work& work, const HttpRequest& request) {
    return database.transaction([&](Transaction& tx) -> Result<void, DbError> {
        // The session statement must come first in the transaction, since the work relies on the
        // role it sets. If it fails, the work doesn't run.
        auto session = rest::session_statement(who.role, who.claims.dump(), request.method, request.path, "{}");
        if (auto switched = tx.exec(session.sql, session.params); !switched) return fail(switched.error());
        return work(tx);
    });
}

}  // namespace

FunctionContext::FunctionContext(Database& database, const HttpRequest& request, std::optional<rest::Caller> caller,
                                 nlohmann::json body)
    : database_(database), request_(request), caller_(std::move(caller)), body_(std::move(body)) {}

std::optional<std::string> FunctionContext::user_id() const {
    if (!caller_ || !caller_->claims.contains("sub") || !caller_->claims["sub"].is_string()) return std::nullopt;
    return caller_->claims["sub"].get<std::string>();
}

Result<void, DbError> FunctionContext::as_caller(const Work& work) {
    return run_as(database_, caller_.value_or(rest::Caller{}), work, request_);
}

Result<void, DbError> FunctionContext::as_service(const Work& work) {
    // These claims hold no "sub", so work that concerns a user has to pass the id as a statement
    // parameter.
    return run_as(database_, rest::Caller{"service_role", nlohmann::json{{"role", "service_role"}}}, work, request_);
}

FunctionReply FunctionReply::ok(nlohmann::json fields) {
    FunctionReply reply;
    reply.body = std::move(fields);
    // Set after the fields are moved in, so an "ok" among them can't override it.
    reply.body["ok"] = true;
    return reply;
}

FunctionReply FunctionReply::refuse(unsigned status, const std::string& message) {
    return FunctionReply{status, nlohmann::json{{"ok", false}, {"message", message}}};
}

FunctionHost::FunctionHost(Database& database, FunctionSettings settings)
    : database_(database), settings_(std::move(settings)) {}

// Registering a name again replaces the earlier handler.
void FunctionHost::add(const std::string& name, FunctionHandler handler) { handlers_[name] = {std::move(handler), false}; }

void FunctionHost::add_open(const std::string& name, FunctionHandler handler) {
    handlers_[name] = {std::move(handler), true};
}

HttpResponse FunctionHost::handle(const HttpRequest& request) {
    std::string_view name = request.path;
    // The path must start with the prefix, as nothing is checked here. "/functions/v1/marketplace"
    // leaves "/marketplace", then "marketplace"; a bare "/functions/v1" leaves an empty name and
    // gets 404.
    name.remove_prefix(std::string_view("/functions/v1").size());
    if (name.starts_with('/')) name.remove_prefix(1);
    auto handler = handlers_.find(std::string(name));
    if (name.empty() || handler == handlers_.end()) return json_response(FunctionReply::refuse(404, "Function not found"));

    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto caller = rest::identify_caller(request, settings_.jwt_secret, settings_.publishable_key, now);
    if (!caller) return json_response(FunctionReply::refuse(401, caller.error().message));
    std::optional<rest::Caller> signed_in;
    // An anon caller is dropped here, so for handlers a missing caller means signed out.
    if (caller->role != "anon") signed_in = std::move(caller).value();
    if (!signed_in && !handler->second.open) return json_response(FunctionReply::refuse(401, "Sign in to continue."));

    // An empty body counts as {}, but any valid JSON gets through, arrays and null included, so
    // handlers check for an object themselves.
    nlohmann::json body = nlohmann::json::object();
    if (!request.body.empty()) {
        body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_discarded()) return json_response(FunctionReply::refuse(400, "The request body must be JSON"));
    }
    FunctionContext context(database_, request, std::move(signed_in), std::move(body));
    try {
        return json_response(handler->second.handler(context));
    } catch (const std::exception& error) {
        // The detail stays in the server's log; the app gets a message it can show.
        std::cerr << "velmora-server: function " << name << " failed: " << error.what() << "\n";
        return json_response(FunctionReply::refuse(500, "The function failed. Please try again."));
    }
}

}  // namespace velmora::server::functions
