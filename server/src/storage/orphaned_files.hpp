#pragma once
// Comparing the stored files with the object rows: a file no row names is what an upload left
// when the server stopped between renaming it into place and committing its row, and goes once
// it is older than the grace period (younger files may belong to uploads still under way). A row
// whose file is missing is answered once, to be reported; the row itself is never touched.

#include <chrono>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "storage/blob_store.hpp"

namespace velmora::server::storage {

struct MissingFile {
    std::string object_id;
    std::string bucket_id;
    std::string file_key;
};

struct OrphanedFilesPass {
    long long removed = 0;                   // files no row named, at most the batch size
    std::vector<MissingFile> newly_missing;  // rows whose file is gone, not reported before
    // No row names any file old enough to judge: the folder and the database do not seem to
    // belong together, so nothing was removed. `unnamed` says how many files that is.
    bool unmatched_store = false;
    long long unnamed = 0;
};

// One pass in `tx`, which runs as the service role and began before this call.
Result<OrphanedFilesPass, DbError> remove_orphaned_files(Transaction& tx, const BlobStore& blobs,
                                                         std::chrono::seconds grace,
                                                         int batch_size);

}  // namespace velmora::server::storage
