#include "storage/released_files.hpp"

namespace velmora::server::storage {

Result<long long, DbError> remove_released_files(Transaction& tx, const BlobStore& blobs, int batch_size) {
    auto taken = tx.exec("select file_key, in_use from app_private.take_released_files($1::integer)",
                         {std::to_string(batch_size)});
    if (!taken) return fail(taken.error());
    // The rows are gone for good (their deletion committed before their keys could be taken),
    // so removing a file before this batch commits loses nothing if the batch rolls back: the
    // key is simply taken again and its file is already gone.
    for (const auto& row : taken->rows) {
        if (row[1] != "t") blobs.remove(row[0].value_or(""));
    }
    return static_cast<long long>(taken->rows.size());
}

}  // namespace velmora::server::storage
