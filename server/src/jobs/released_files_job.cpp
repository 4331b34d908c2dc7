/*
 * Wraps storage::remove_released_files as a scheduled job; its count goes back unchanged, so a
 * full batch makes the runner call again, and its error rolls the batch back.
 */
#include "jobs/released_files_job.hpp"

#include "storage/released_files.hpp"

namespace velmora::server::jobs {

Job released_files_job(storage::BlobStore blobs, std::chrono::seconds interval, int batch_size) {
    Job job;
    job.name = "remove_released_files";
    job.interval = interval;
    job.batch_size = batch_size;
    job.batch = [blobs = std::move(blobs)](Transaction& tx, int batch) -> Result<long long, DbError> {
        return storage::remove_released_files(tx, blobs, batch);
    };
    return job;
}

}  // namespace velmora::server::jobs
