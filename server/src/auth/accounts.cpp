/*
 * Creates accounts already marked confirmed and switches an account's moderator flag, reporting
 * each failure as a plain message. Creation checks the address, password and metadata before any
 * database work, then inserts the user in one transaction. The moderator switch goes through a
 * database function instead, which answers whether the address was found.
 */
#include "auth/accounts.hpp"

#include "auth/auth_db.hpp"
#include "auth/requests.hpp"
#include "auth/secrets.hpp"
#include "auth/user_store.hpp"

namespace velmora::server::auth {

Result<std::string, std::string> create_confirmed_user(Database& database, std::string_view email,
                                                       std::string_view password, const nlohmann::json& metadata) {
    const auto address = normalize_email(email);
    if (!is_valid_email(address)) return fail("not a valid e-mail address: " + std::string(email));
    if (auto strength = check_password_strength(password); !strength) return fail(strength.error().message);
    if (!metadata.is_object()) return fail(std::string("the metadata must be a JSON object"));
    // Hashed before the transaction opens, so the transaction is not held open meanwhile.
    const auto password_hash = hash_password(password);
    auto created = in_transaction<MaybeUser>(database, [&](Transaction& tx) {
        return insert_email_user(tx, address, password_hash, metadata, true);
    });
    // Two layers: a failed outer result is a database or insert error, an empty inner value means
    // the address is taken.
    if (!created) return fail(created.error().message);
    if (!*created) return fail("an account with this address already exists: " + address);
    return (*created)->id;
}

Result<void, std::string> set_moderator(Database& database, std::string_view email, bool on) {
    bool known = false;
    auto done = database.transaction([&](Transaction& tx) -> Result<void, DbError> {
        auto answer = tx.exec("select app_private.set_moderator($1, $2)", {std::string(email), on ? "true" : "false"});
        if (!answer) return fail(answer.error());
        // PostgreSQL's text form of true is "t"; no row, NULL or "f" all count as an unknown
        // address.
        known = !answer->rows.empty() && answer->rows[0][0] == std::optional<std::string>("t");
        return {};
    });
    if (!done) return fail(done.error().message);
    if (!known) return fail("no account has the address " + std::string(email));
    return {};
}

}  // namespace velmora::server::auth
