/*
 * Runs one statement inside the caller's transaction and turns a database failure into the
 * AuthError that endpoints return.
 */
#include "auth/auth_db.hpp"

namespace velmora::server::auth {

Result<QueryResult, AuthError> run(Transaction& tx, std::string_view sql, const DbParams& params) {
    auto result = tx.exec(sql, params);
    if (!result) return fail(database_error(result.error()));
    return std::move(result).value();
}

}  // namespace velmora::server::auth
