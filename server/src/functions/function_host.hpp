#pragma once
// Server functions at /functions/v1/<name>: C++ handlers looked up by name. Each is given the
// verified caller (or none, for a signed-out request) and the request's JSON body, and reaches
// the database as that caller, so row-level security applies to it as to any client. A function
// that must do more than the caller may (deleting an account, inviting staff) asks for the
// service role explicitly and makes its own checks first.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "db/database.hpp"
#include "http/exchange.hpp"
#include "rest/caller.hpp"

namespace velmora::server::functions {

using Work = std::function<Result<void, DbError>(Transaction&)>;

class FunctionContext {
public:
    FunctionContext(Database& database, const HttpRequest& request, std::optional<rest::Caller> caller, nlohmann::json body);

    const HttpRequest& request() const { return request_; }
    // The signed-in caller; none for requests that carry only the publishable key.
    const std::optional<rest::Caller>& caller() const { return caller_; }
    std::optional<std::string> user_id() const;
    const nlohmann::json& body() const { return body_; }

    // One transaction under the caller's role and claims (anon when signed out).
    Result<void, DbError> as_caller(const Work& work);
    // One transaction as the service role, which row-level security does not limit.
    Result<void, DbError> as_service(const Work& work);

private:
    Database& database_;
    const HttpRequest& request_;
    std::optional<rest::Caller> caller_;
    nlohmann::json body_;
};

struct FunctionReply {
    unsigned status = 200;
    nlohmann::json body = nlohmann::json{{"ok", true}};

    static FunctionReply ok(nlohmann::json fields = nlohmann::json::object());
    // A refusal the app shows: {"ok": false, "message": …} with a non-success status.
    static FunctionReply refuse(unsigned status, const std::string& message);
};

using FunctionHandler = std::function<FunctionReply(FunctionContext&)>;

struct FunctionSettings {
    std::string jwt_secret;
    std::string publishable_key;
};

class FunctionHost {
public:
    FunctionHost(Database& database, FunctionSettings settings);

    // A function for signed-in callers: the host answers anyone else 401 before it reads the body,
    // so a signed-out caller learns nothing about what the function would accept.
    void add(const std::string& name, FunctionHandler handler);
    // A function that also serves signed-out callers (it gets no caller then).
    void add_open(const std::string& name, FunctionHandler handler);
    // Answers one request whose path starts with "/functions/v1". Never throws.
    HttpResponse handle(const HttpRequest& request);

private:
    Database& database_;
    FunctionSettings settings_;
    struct Entry {
        FunctionHandler handler;
        bool open = false;
    };
    std::map<std::string, Entry> handlers_;
};

// Functions that exist only in test builds, to exercise the host itself.
void add_test_functions(FunctionHost& host);

}  // namespace velmora::server::functions
