/*
 * Gathers formatted lines in one process-wide State and sends them to standard output and a
 * size-limited file. write filters by threshold, appends to pending and flushes; until install
 * supplies settings, that flush does nothing and the lines wait. install sets the targets and then
 * flushes what has gathered. The mutex guards the state, and the public functions hold it while
 * they use it.
 */
#include "lib/logger.hpp"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace velmora::log {
namespace {

struct State {
    std::mutex mutex;
    std::optional<Settings> settings;
    // Before install the threshold is already Warn, so early lines are filtered the same way.
    Level threshold = Level::Warn;
    std::string pending;
};

State& state() {
    static State s;
    return s;
}

void write_file(const std::filesystem::path& path, std::string_view pending) {
    std::error_code ec;
    std::size_t size = 0;
    // A missing file sets ec and leaves size at 0, so the first write is planned as for an empty
    // file.
    if (auto s = std::filesystem::file_size(path, ec); !ec) size = static_cast<std::size_t>(s);
    FilePlan plan = plan_file_write(size, pending);
    if (plan.start_new_file) std::filesystem::remove(path, ec);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(pending.data() + plan.skip_bytes,
              static_cast<std::streamsize>(pending.size() - plan.skip_bytes));
}

// The caller must hold s.mutex. Without settings the pending text is kept; otherwise it is cleared
// even if the file could not be written, so lines are not retried.
void flush_locked(State& s) {
    if (!s.settings || s.pending.empty()) return;
    if (s.settings->to_stdout) {
        std::fwrite(s.pending.data(), 1, s.pending.size(), stdout);
        std::fflush(stdout);
    }
    write_file(s.settings->file, s.pending);
    s.pending.clear();
}

}  // namespace

Result<void> install(const Settings& settings) {
    std::error_code ec;
    std::filesystem::create_directories(settings.file.parent_path(), ec);
    if (ec)
        return fail("cannot create the log directory " + settings.file.parent_path().string() +
                    ": " + ec.message());
    {
        // Append mode creates a missing file but keeps existing content. A failure returns before
        // the state is touched, so earlier settings stay in force.
        std::ofstream probe(settings.file, std::ios::binary | std::ios::app);
        if (!probe) return fail("cannot open the log file " + settings.file.string());
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.settings = settings;
    s.threshold = settings.threshold;
    flush_locked(s);
    return {};
}

void write(std::string_view target, Level level, std::string_view message) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Levels run from Error (0) to Trace (4), so a larger number is more verbose: at threshold
    // Warn (1), Info (2) is dropped.
    if (static_cast<int>(level) > static_cast<int>(s.threshold)) return;
    s.pending += format_line(std::chrono::system_clock::now(), target, level, message);
    flush_locked(s);
}

void flush() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    flush_locked(s);
}

void uninstall() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.settings.reset();
    s.threshold = Level::Warn;
    s.pending.clear();
}

}  // namespace velmora::log
