#pragma once
// Scheduled work: named jobs the server runs at start and then at an interval, each on a thread of
// its own so that neither the HTTP event loop nor another job waits for it.
//
// A run does the job in batches. Each batch is one transaction as the service role; the job is
// called again while a batch comes back full. A run holds a session advisory lock named after the
// job, taken with a try-lock, so of several servers on one database only one runs a job at a
// time and the others skip that turn. A failed batch is rolled back, logged by job name and
// SQLSTATE only (a message may carry personal data) and tried again at the next interval.
// Stopping lets a running batch commit or roll back, and starts no further one.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/database.hpp"

namespace velmora::server::jobs {

// One batch: at most `batch_size` items of work in the given transaction (already running as the
// service role); answers how many it did.
using JobBatch = std::function<Result<long long, DbError>(Transaction& tx, int batch_size)>;

struct Job {
    std::string name;
    std::optional<std::chrono::seconds> interval;  // none: this server does not run the job
    int batch_size = 500;
    JobBatch batch;
};

// The jobs declared in app_private.scheduled_jobs, each calling app_private.<name>(batch size),
// with the declared interval.
Result<std::vector<Job>, DbError> declared_jobs(Database& db);

// Applies the per-job interval settings: `VELMORA_JOB_<NAME>_INTERVAL` (the name in capitals) is
// a number of seconds from 1 to 604800, or "off" for a server that must not run the job.
using SettingLookup = std::function<std::optional<std::string>(const std::string& name)>;
Result<void, std::string> apply_interval_settings(std::vector<Job>& jobs,
                                                  const SettingLookup& lookup);

// "name (every N s), other (off)", for the start-up line.
std::string describe(const std::vector<Job>& jobs);

struct JobConnection;

class JobRunner {
public:
    // `conninfo` names the database's owner, who may take the service role.
    JobRunner(std::string conninfo, std::vector<Job> jobs);
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    void start();
    // Waits for running batches to end; starts no new one.
    void stop();

private:
    void loop(const Job& job);
    void run_once(const Job& job, JobConnection& connection);
    bool stopping();

    std::string conninfo_;
    std::vector<Job> jobs_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace velmora::server::jobs
