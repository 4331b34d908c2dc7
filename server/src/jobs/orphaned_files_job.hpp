#pragma once
// The job that removes stored files no object row names, once they are older than the grace
// period, and reports object rows whose file is missing, each once (see
// storage/orphaned_files.hpp).

#include <chrono>

#include "jobs/job_runner.hpp"
#include "storage/blob_store.hpp"

namespace velmora::server::jobs {

inline constexpr std::chrono::seconds kDefaultOrphanedFileGrace = std::chrono::hours(24);

// `VELMORA_JOB_REMOVE_ORPHANED_FILES_GRACE`: how old, in seconds, a file no row names must be
// before it goes, from 60 to 2592000 (30 days); the default is a day. It must outlast the
// slowest upload, and any backup (an upload's row waits while a backup runs).
Result<std::chrono::seconds, std::string> orphaned_file_grace(const SettingLookup& lookup);

Job orphaned_files_job(storage::BlobStore blobs, std::chrono::seconds grace,
                       std::chrono::seconds interval = std::chrono::hours(1), int batch_size = 500);

}  // namespace velmora::server::jobs
