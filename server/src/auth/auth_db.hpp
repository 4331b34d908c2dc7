#pragma once
// Running the auth service's statements: database failures become AuthErrors, and a unit of
// work commits unless it failed with a server-side (5xx) error. Refusals commit on purpose:
// detecting a reused refresh token, for one, revokes the session and must stay revoked.

#include <functional>
#include <optional>
#include <string_view>

#include "auth/auth_error.hpp"
#include "db/database.hpp"
#include "velmora/result.hpp"

namespace velmora::server::auth {

Result<QueryResult, AuthError> run(Transaction& tx, std::string_view sql, const DbParams& params = {});

template <typename T>
Result<T, AuthError> in_transaction(Database& database, const std::function<Result<T, AuthError>(Transaction&)>& work) {
    std::optional<Result<T, AuthError>> outcome;
    auto committed = database.transaction([&](Transaction& tx) -> Result<void, DbError> {
        // The pool's login role has no rights of its own; the auth tables belong to auth_admin.
        if (auto switched = tx.exec("set local role auth_admin"); !switched) return fail(switched.error());
        outcome.emplace(work(tx));
        if (!outcome->ok() && outcome->error().status >= 500) return fail(DbError{"P0000", "rolled back", std::nullopt, std::nullopt});
        return {};
    });
    if (!committed) {
        if (outcome && !outcome->ok()) return fail(outcome->error());
        return fail(database_error(committed.error()));
    }
    return std::move(*outcome);
}

// The text of a column that may be NULL.
inline std::string text_or_empty(const DbValue& value) { return value.value_or(std::string()); }
inline bool is_true(const DbValue& value) { return value && *value == "t"; }

}  // namespace velmora::server::auth
