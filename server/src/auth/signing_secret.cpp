/*
 * Hashes this server's secret, offers the hash to a table that keeps one row, and then checks the
 * secret against whichever hash that table holds.
 */
#include "auth/signing_secret.hpp"

#include "auth/auth_db.hpp"
#include "auth/secrets.hpp"

namespace velmora::server::auth {

Result<void, std::string> check_signing_secret(Database& database, const std::string& secret) {
    // A salted, slow hash: an operator-chosen secret may be short, and a copy of the database
    // must not help to guess it.
    const std::string candidate = hash_password(secret);
    auto recorded = in_transaction<std::string>(database, [&](Transaction& tx) -> Result<std::string, AuthError> {
        // Inserting first and reading afterwards leaves no gap between a check and a write: if two
        // servers start together on an empty table, one insert wins, the other does nothing, and
        // both read the winner's hash.
        if (auto inserted = run(tx, "insert into auth.signing_secret_fingerprint (fingerprint) values ($1) "
                                    "on conflict (only_row) do nothing",
                                {candidate});
            !inserted) {
            return fail(inserted.error());
        }
        auto row = run(tx, "select fingerprint from auth.signing_secret_fingerprint");
        if (!row) return fail(row.error());
        return text_or_empty(row->rows.at(0).at(0));
    });
    if (!recorded) return fail("cannot read the signing secret's fingerprint: " + recorded.error().message);
    // The salts differ, so candidate and the recorded text cannot be compared directly; the secret
    // is verified against the recorded hash. On the first server that is its own new hash.
    if (!verify_password(secret, &*recorded)) {
        return fail(std::string(
            "this server's token signing secret differs from the one the database's other servers use; "
            "give every server the same VELMORA_JWT_SECRET (or the same jwt-secret file in its data directory)"));
    }
    return {};
}

}  // namespace velmora::server::auth
