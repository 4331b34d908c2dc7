#include "functions/account_deletion.hpp"

#include <iostream>

namespace velmora::server::functions {
namespace {

constexpr const char* kFailed = "We couldn’t delete your account. Please try again.";

FunctionReply delete_account(FunctionContext& context) {
    const auto& body = context.body();
    if (!body.is_object() || body.value("confirm", nlohmann::json()) != "DELETE") {
        return FunctionReply::refuse(400, "Type DELETE to confirm.");
    }
    const auto user = context.user_id();
    const auto& claims = context.caller() ? context.caller()->claims : nlohmann::json();
    if (!user || !claims.contains("session_id") || !claims["session_id"].is_string()) {
        return FunctionReply::refuse(401, "Sign in to delete your account.");
    }
    auto done = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        auto deleted = tx.exec("select app_private.delete_account($1::uuid, $2::uuid)",
                               {*user, claims["session_id"].get<std::string>()});
        if (!deleted) return fail(deleted.error());
        return {};
    });
    if (done) return FunctionReply::ok();
    const auto& error = done.error();
    if (error.sqlstate == "42501") return FunctionReply::refuse(403, error.message);
    if (error.sqlstate == "P0001") return FunctionReply::refuse(409, error.message);
    if (error.sqlstate == "P0002" || error.sqlstate == "22P02") return FunctionReply::refuse(401, "Sign in to delete your account.");
    std::cerr << "velmora-server: delete-account failed: " << error.sqlstate << " " << error.message << "\n";
    return FunctionReply::refuse(500, kFailed);
}

}  // namespace

void add_delete_account(FunctionHost& host) { host.add("delete-account", delete_account); }

}  // namespace velmora::server::functions
