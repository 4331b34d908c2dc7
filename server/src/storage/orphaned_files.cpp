#include "storage/orphaned_files.hpp"

namespace velmora::server::storage {
namespace {

// Keys are 32 hexadecimal digits, so they need no quoting inside an array literal.
std::string key_array(const std::vector<std::string>& keys) {
    std::string text = "{";
    for (const auto& key : keys) {
        if (text.size() > 1) text += ',';
        text += key;
    }
    return text + "}";
}

}  // namespace

Result<OrphanedFilesPass, DbError> remove_orphaned_files(Transaction& tx, const BlobStore& blobs,
                                                         std::chrono::seconds grace,
                                                         int batch_size) {
    // The listing comes after the transaction began: the rows judged below were all written
    // before it, so their files, if they exist, are in it.
    auto files = blobs.list();
    // 58030 is PostgreSQL's own code for a failed file operation; the runner logs only the code.
    if (!files) return fail(DbError{"58030", files.error(), std::nullopt, std::nullopt});
    const auto judged_before = std::filesystem::file_time_type::clock::now() - grace;
    std::vector<std::string> present;
    std::vector<std::string> old_enough;
    for (const auto& file : *files) {
        present.push_back(file.key);
        if (file.written_at < judged_before) old_enough.push_back(file.key);
    }

    OrphanedFilesPass pass;
    auto unnamed =
        tx.exec("select app_private.unnamed_stored_files($1::text[])", {key_array(old_enough)});
    if (!unnamed) return fail(unnamed.error());
    if (!unnamed->rows.empty() && unnamed->rows.size() == old_enough.size()) {
        // Not one of them is named: far more likely a storage folder given to the wrong database
        // than a store of nothing but leftovers, so nothing goes.
        pass.unmatched_store = true;
        pass.unnamed = static_cast<long long>(unnamed->rows.size());
    } else {
        // Removing before the commit is safe: no row names these files, and the lock the query
        // took keeps a backup from copying while they go.
        for (const auto& row : unnamed->rows) {
            if (pass.removed == batch_size) break;
            blobs.remove(row[0].value_or(""));
            ++pass.removed;
        }
    }

    auto missing = tx.exec(
        "select object_id, bucket_id, file_key from "
        "app_private.report_missing_stored_files($1::text[])",
        {key_array(present)});
    if (!missing) return fail(missing.error());
    for (const auto& row : missing->rows) {
        pass.newly_missing.push_back(
            {row[0].value_or(""), row[1].value_or(""), row[2].value_or("")});
    }
    return pass;
}

}  // namespace velmora::server::storage
