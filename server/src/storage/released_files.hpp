#pragma once
// Removing the files of stored objects whose rows went inside the database (account deletion, a
// replaced object): the rows leave their keys in app_private.released_stored_files, and these
// take them off that list and remove the files. A file is removed only once no row uses its key.

#include "db/database.hpp"
#include "storage/blob_store.hpp"

namespace velmora::server::storage {

// One batch in `tx`, which runs as the service role: takes up to `batch_size` released keys and
// removes their files. Answers how many keys it took (a full batch means more may wait).
Result<long long, DbError> remove_released_files(Transaction& tx, const BlobStore& blobs, int batch_size);

}  // namespace velmora::server::storage
