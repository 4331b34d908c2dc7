/*
 * Builds the job that clears stored files without an object row, and reads the setting for how old
 * such a file must be. The grace period and the blob store are fixed inside the batch function
 * when the job is made. Each batch hands the work to storage::remove_orphaned_files, logs what
 * that pass found, and answers the number removed, by which the job runner decides whether to go
 * again.
 */
#include "jobs/orphaned_files_job.hpp"

#include <charconv>
#include <iostream>

#include "storage/orphaned_files.hpp"

namespace velmora::server::jobs {

Result<std::chrono::seconds, std::string> orphaned_file_grace(const SettingLookup& lookup) {
    static constexpr const char* kSetting = "VELMORA_JOB_REMOVE_ORPHANED_FILES_GRACE";
    constexpr long kShortest = 60;
    constexpr long kLongest = 30L * 24 * 3600;
    auto value = lookup(kSetting);
    // An empty value counts as unset.
    if (!value || value->empty()) return kDefaultOrphanedFileGrace;
    long seconds = 0;
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), seconds);
    // "3600" is accepted; "1h" is refused because parsing stops at the "h", and "59" because it is
    // under the minimum. There is no "off" here, unlike the interval settings.
    if (ec != std::errc() || end != value->data() + value->size() || seconds < kShortest ||
        seconds > kLongest) {
        return fail(std::string(kSetting) + " must be a number of seconds from " +
                    std::to_string(kShortest) + " to " + std::to_string(kLongest));
    }
    return std::chrono::seconds(seconds);
}

Job orphaned_files_job(storage::BlobStore blobs, std::chrono::seconds grace,
                       std::chrono::seconds interval, int batch_size) {
    Job job;
    job.name = "remove_orphaned_files";
    job.interval = interval;
    job.batch_size = batch_size;
    // The function owns its blob store, so the job can outlive the caller's.
    job.batch = [blobs = std::move(blobs), grace](Transaction& tx,
                                                  int batch) -> Result<long long, DbError> {
        auto pass = storage::remove_orphaned_files(tx, blobs, grace, batch);
        if (!pass) return fail(pass.error());
        // Ids only: an object's name may carry a person's file name.
        for (const auto& missing : pass->newly_missing) {
            std::cerr << "velmora-server: stored object " << missing.object_id << " in bucket "
                      << missing.bucket_id << " has no file " << missing.file_key
                      << "; its row is kept\n";
        }
        if (pass->unmatched_store) {
            std::cerr << "velmora-server: no object row names any of the " << pass->unnamed
                      << " older stored files; is this storage folder the database's own? Nothing "
                         "was removed\n";
        }
        if (pass->removed > 0) {
            std::cerr << "velmora-server: removed " << pass->removed
                      << " stored file(s) that no object named\n";
        }
        // Only removals count towards a full batch. A pass that merely reports missing files
        // answers 0 and ends the run.
        return pass->removed;
    };
    return job;
}

}  // namespace velmora::server::jobs
