/*
 * Turns a confirmed request into one service-role call of the database's deletion routine, then
 * clears stored files in batches. Session and confirmation are checked before any transaction
 * opens, and SQLSTATE codes decide which refusal the caller sees. File removal starts only once
 * the deletion's transaction has succeeded, and a failed batch leaves the success reply unchanged.
 */
#include "functions/account_deletion.hpp"

#include <iostream>

#include "storage/released_files.hpp"

namespace velmora::server::functions {
namespace {

constexpr const char* kFailed = "We couldn’t delete your account. Please try again.";

// The files of objects the deletion removed go now; whatever fails here is left to the
// scheduled job, since the account itself is already gone.
void remove_released_files(FunctionContext& context, const storage::BlobStore& blobs) {
    constexpr int kBatch = 500;
    // Starting at the batch size forces a first pass, and a full batch means more may wait. With
    // 1200 files the passes take 500, 500 and 200, then stop; with 1000 a third pass takes 0.
    for (long long taken = kBatch; taken == kBatch;) {
        auto done = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
            auto batch = storage::remove_released_files(tx, blobs, kBatch);
            if (!batch) return fail(batch.error());
            taken = *batch;
            return {};
        });
        if (!done) {
            std::cerr << "velmora-server: removing a deleted account's files failed (SQLSTATE " << done.error().sqlstate
                      << "); the scheduled job removes them later\n";
            return;
        }
    }
}

FunctionReply delete_account(FunctionContext& context, const storage::BlobStore& blobs) {
    // Who asks comes first: a caller without a user session hears only that, whatever it sent.
    const auto user = context.user_id();
    // Without a caller this is a null json, for which contains is false, so the check below needs
    // no case of its own.
    const auto& claims = context.caller() ? context.caller()->claims : nlohmann::json();
    if (!user || !claims.contains("session_id") || !claims["session_id"].is_string()) {
        return FunctionReply::refuse(401, "Sign in to delete your account.");
    }
    const auto& body = context.body();
    // A missing field reads as null, which differs from the string, so leaving it out is refused
    // too.
    if (!body.is_object() || body.value("confirm", nlohmann::json()) != "DELETE") {
        return FunctionReply::refuse(400, "Type DELETE to confirm.");
    }
    auto done = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        auto deleted = tx.exec("select app_private.delete_account($1::uuid, $2::uuid)",
                               {*user, claims["session_id"].get<std::string>()});
        if (!deleted) return fail(deleted.error());
        return {};
    });
    if (done) {
        remove_released_files(context, blobs);
        return FunctionReply::ok();
    }
    const auto& error = done.error();
    if (error.sqlstate == "42501") return FunctionReply::refuse(403, error.message);
    if (error.sqlstate == "P0001") return FunctionReply::refuse(409, error.message);
    // 22P02 is PostgreSQL's code for text it can't cast, here an id from the token, so the answer
    // is to sign in again.
    if (error.sqlstate == "P0002" || error.sqlstate == "22P02") return FunctionReply::refuse(401, "Sign in to delete your account.");
    std::cerr << "velmora-server: delete-account failed: " << error.sqlstate << " " << error.message << "\n";
    return FunctionReply::refuse(500, kFailed);
}

}  // namespace

void add_delete_account(FunctionHost& host, storage::BlobStore blobs) {
    host.add("delete-account", [blobs = std::move(blobs)](FunctionContext& context) { return delete_account(context, blobs); });
}

}  // namespace velmora::server::functions
