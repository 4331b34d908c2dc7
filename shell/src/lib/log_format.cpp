/*
 * Formats log lines and works out how pending text fits into a log file of limited size. Nothing
 * here touches the file: the caller supplies the time and the current size, and carries out the
 * returned plan.
 */
#include "lib/log_format.hpp"

#include <ctime>

namespace velmora::log {

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    return "ERROR";
}

std::string format_line(std::chrono::system_clock::time_point when, std::string_view target,
                        Level level, std::string_view message) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &utc);
    std::string line = stamp;
    line += "[";
    line += target;
    line += "][";
    line += level_name(level);
    line += "] ";
    line += message;
    line += "\n";
    return line;
}

FilePlan plan_file_write(std::size_t file_size, std::string_view pending) {
    FilePlan plan;
    // Reaching the limit exactly is allowed: 39,980 bytes plus 20 pending are appended, 39,990
    // plus 20 start a new file.
    if (file_size > 0 && file_size + pending.size() > kMaxFileBytes) plan.start_new_file = true;
    if (pending.size() > kMaxFileBytes) {
        // Keep the newest whole lines that fit in an empty file.
        std::size_t keep_from = pending.size() - kMaxFileBytes;
        // keep_from is at least 1 here, so the subtraction cannot wrap. Searching from one byte
        // earlier catches a newline right before the cut: of 40,010 bytes, a newline at index 9
        // skips 10 and keeps exactly 40,000, while one at index 25 skips 26.
        std::size_t newline = pending.find('\n', keep_from - 1);
        plan.skip_bytes = newline == std::string_view::npos ? pending.size() : newline + 1;
    }
    return plan;
}

}  // namespace velmora::log
