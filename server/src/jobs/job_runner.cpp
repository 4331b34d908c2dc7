/*
 * Reads scheduled jobs from the database, adjusts their intervals from settings, and runs each
 * enabled one on its own thread until told to stop. declared_jobs builds the list,
 * apply_interval_settings edits it in place, and JobRunner then owns it for its whole life. Each
 * thread keeps one database connection between turns and takes the job's advisory lock on it
 * before doing batches. The threads share only the stopping flag, guarded by the mutex and
 * announced through the condition variable.
 */
#include "jobs/job_runner.hpp"

#include <cctype>
#include <charconv>
#include <iostream>

#include "db/pg_connection.hpp"

namespace velmora::server::jobs {
namespace {

// One week: 7 * 24 * 3600 seconds.
constexpr long kMaxIntervalSeconds = 604800;

void log_failure(const std::string& job, const DbError& error,
                 const std::optional<std::chrono::seconds>& interval) {
    // Only the SQLSTATE: a message may quote the data the job was working on.
    std::cerr << "velmora-server: job " << job << " failed (SQLSTATE "
              << (error.sqlstate.empty() ? "?" : error.sqlstate) << "); it runs again in "
              << (interval ? interval->count() : 0) << " s\n";
}

}  // namespace

// Lives on the stack of one loop() call, so a connection is used by a single thread. It may be
// empty: run_once() opens it when needed and resets it after a connection failure.
struct JobConnection {
    PgConnPtr conn;
};

Result<std::vector<Job>, DbError> declared_jobs(Database& db) {
    std::vector<Job> jobs;
    auto read = db.transaction([&](Transaction& tx) -> Result<void, DbError> {
        // The inner joins leave out a declared job whose procedure is not in the catalogue.
        auto rows = tx.exec(
            "select j.name, quote_ident(n.nspname) || '.' || quote_ident(p.proname), "
            "j.interval_seconds, j.batch_size "
            "from app_private.scheduled_jobs j "
            "join pg_catalog.pg_proc p on p.oid = j.procedure "
            "join pg_catalog.pg_namespace n on n.oid = p.pronamespace "
            "order by j.name");
        if (!rows) return fail(rows.error());
        for (const auto& row : rows->rows) {
            Job job;
            job.name = row[0].value_or("");
            // A quoted, qualified name from the catalogue; the batch size is a bound parameter.
            std::string call = "select " + row[1].value_or("") + "($1::integer)";
            job.interval = std::chrono::seconds(std::stol(row[2].value_or("60")));
            job.batch_size = std::stoi(row[3].value_or("500"));
            // The call text is captured by value because the batch runs long after these rows are
            // gone.
            job.batch = [call](Transaction& tx, int batch_size) -> Result<long long, DbError> {
                auto done = tx.exec(call, {std::to_string(batch_size)});
                if (!done) return fail(done.error());
                // No row or a null answer counts as no work, which ends the run.
                if (done->rows.empty() || !done->rows[0][0]) return 0LL;
                return std::stoll(*done->rows[0][0]);
            };
            jobs.push_back(std::move(job));
        }
        return {};
    });
    if (!read) return fail(read.error());
    return jobs;
}

// Stops at the first bad value; jobs earlier in the list have then already been changed, so the
// list is only usable after success.
Result<void, std::string> apply_interval_settings(std::vector<Job>& jobs,
                                                  const SettingLookup& lookup) {
    for (auto& job : jobs) {
        std::string setting = "VELMORA_JOB_";
        // A job named "clean_up" reads VELMORA_JOB_CLEAN_UP_INTERVAL. The cast matters because
        // toupper is undefined for negative char values.
        for (char c : job.name)
            setting += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        setting += "_INTERVAL";
        auto value = lookup(setting);
        if (!value || value->empty()) continue;
        if (*value == "off") {
            job.interval.reset();
            continue;
        }
        long seconds = 0;
        auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), seconds);
        // The whole text must be consumed: "90s" parses as 90 but leaves end at the "s", so it is
        // refused, as is a number too large for long.
        if (ec != std::errc() || end != value->data() + value->size() || seconds < 1 ||
            seconds > kMaxIntervalSeconds) {
            return fail(setting + " must be a number of seconds from 1 to " +
                        std::to_string(kMaxIntervalSeconds) + ", or off");
        }
        job.interval = std::chrono::seconds(seconds);
    }
    return {};
}

std::string describe(const std::vector<Job>& jobs) {
    std::string text;
    for (const auto& job : jobs) {
        if (!text.empty()) text += ", ";
        text +=
            job.name +
            (job.interval ? " (every " + std::to_string(job.interval->count()) + " s)" : " (off)");
    }
    return text.empty() ? "none" : text;
}

JobRunner::JobRunner(std::string conninfo, std::vector<Job> jobs)
    : conninfo_(std::move(conninfo)), jobs_(std::move(jobs)) {}

// A thread still joinable at destruction would terminate the process, so the threads are joined
// first.
JobRunner::~JobRunner() {
    stop();
}

void JobRunner::start() {
    for (const auto& job : jobs_) {
        // The thread keeps a reference into jobs_, which therefore must not change or move while
        // threads run.
        if (job.interval) threads_.emplace_back([this, &job] { loop(job); });
    }
}

void JobRunner::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The flag was set under the mutex, so a loop about to wait cannot miss it. Joining happens
    // after the lock is released, since the loops need that mutex to see the flag. Clearing the
    // list lets the destructor call stop() again without effect.
    wake_.notify_all();
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    threads_.clear();
}

bool JobRunner::stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void JobRunner::loop(const Job& job) {
    JobConnection connection;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The first deadline is already past, so the first run starts at once unless stopping
            // is set. Later waits end early only for a stop.
            if (wake_.wait_until(lock, next, [this] { return stopping_; })) return;
        }
        // Counted from the start of the run. With a 60 s interval, a run of 90 s is followed
        // directly by one more, and missed turns do not pile up.
        next = std::chrono::steady_clock::now() + *job.interval;
        run_once(job, connection);
    }
}

void JobRunner::run_once(const Job& job, JobConnection& connection) {
    if (!connection.conn || PQstatus(connection.conn.get()) != CONNECTION_OK) {
        auto opened = pg_connect(conninfo_);
        if (!opened) {
            log_failure(job.name, opened.error(), job.interval);
            connection.conn.reset();
            return;
        }
        connection.conn = std::move(*opened);
    }
    PgSession session(connection.conn.get());
    const DbParams lock_key = {"velmora scheduled job " + job.name};
    // The lock belongs to the session, not to a transaction, so it holds across all the batches
    // below and their commits.
    auto locked = session.exec("select pg_try_advisory_lock(hashtextextended($1, 0))", lock_key);
    if (!locked) {
        log_failure(job.name, locked.error(), job.interval);
        connection.conn.reset();
        return;
    }
    if (locked->rows.empty() || locked->rows[0][0] != "t") return;  // another server is running it

    for (;;) {
        Result<long long, DbError> done = 0LL;
        auto begun = session.exec("begin");
        if (!begun) {
            done = fail(begun.error());
        } else if (auto role = session.exec("set local role service_role"); !role) {
            done = fail(role.error());
        } else {
            done = job.batch(session, job.batch_size);
        }
        if (done) {
            // A commit that fails turns the batch into a failure, even though its work had
            // succeeded.
            if (auto committed = session.exec("commit"); !committed) done = fail(committed.error());
        } else if (begun) {
            (void)session.exec("rollback");
        }
        if (!done) {
            log_failure(job.name, done.error(), job.interval);
            if (PQstatus(connection.conn.get()) != CONNECTION_OK) {
                connection.conn.reset();  // the lock went with the connection
                return;
            }
            // Leaves by break so that the unlock below still runs; the connection stays open, and
            // the lock would otherwise be held until it closes.
            break;
        }
        // With a batch size of 500 and 1200 items, the batches answer 500, 500 and 200, and the
        // third ends the run. With exactly 1000, a third batch answering 0 is needed to find the
        // end.
        if (*done < job.batch_size || stopping()) break;
    }
    (void)session.exec("select pg_advisory_unlock(hashtextextended($1, 0))", lock_key);
}

}  // namespace velmora::server::jobs
