// A function that exists only in test builds, so the host can be tested through the real client
// library: it reports who the database thinks the caller is, and refuses or fails on request.
#include "functions/function_host.hpp"

namespace velmora::server::functions {

void add_test_functions([[maybe_unused]] FunctionHost& host) {
#ifdef VELMORA_TEST_BUILD
    host.add_open("test-whoami", [](FunctionContext& context) {
        const auto& body = context.body();
        if (body.is_object() && body.contains("refuse") && body["refuse"].is_string()) {
            return FunctionReply::refuse(422, body["refuse"].get<std::string>());
        }
        if (body.is_object() && body.value("crash", false)) throw std::runtime_error("asked to fail");
        nlohmann::json seen;
        auto read = context.as_caller([&](Transaction& tx) -> Result<void, DbError> {
            auto row = tx.exec("SELECT current_user::text, auth.uid()::text");
            if (!row) return fail(row.error());
            seen = {{"role", row->rows[0][0].value_or("")},
                    {"uid", row->rows[0][1] ? nlohmann::json(*row->rows[0][1]) : nlohmann::json(nullptr)}};
            return {};
        });
        if (!read) return FunctionReply::refuse(500, read.error().message);
        seen["signed_in"] = context.caller().has_value();
        seen["echo"] = body;
        return FunctionReply::ok(seen);
    });
#endif
}

}  // namespace velmora::server::functions
