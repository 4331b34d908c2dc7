#pragma once
// The job that removes the files of stored objects whose rows went inside the database and that
// nobody removed yet (see storage/released_files.hpp): what a crash left between a commit and
// the removal, and the keys the storage API already removed itself.

#include <chrono>

#include "jobs/job_runner.hpp"
#include "storage/blob_store.hpp"

namespace velmora::server::jobs {

Job released_files_job(storage::BlobStore blobs, std::chrono::seconds interval = std::chrono::seconds(300),
                       int batch_size = 500);

}  // namespace velmora::server::jobs
