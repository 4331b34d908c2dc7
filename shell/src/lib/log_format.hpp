#pragma once
// The shell's log lines and the size rule of its log file.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::log {

enum class Level { Error, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);

// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message" with the date and time in UTC, plus "\n".
std::string format_line(std::chrono::system_clock::time_point when, std::string_view target,
                        Level level, std::string_view message);

inline constexpr std::size_t kMaxFileBytes = 40000;

// What to do with the log file before appending pending bytes to it.
struct FilePlan {
    bool start_new_file = false;  // delete the file and start an empty one first
    std::size_t skip_bytes = 0;   // leading bytes of the pending text left out
};

// The file holds at most kMaxFileBytes: when it is not empty and the pending lines would take it
// past that size, it is started afresh. Pending text that alone exceeds the limit keeps only its
// newest whole lines, so the file never grows past the limit.
FilePlan plan_file_write(std::size_t file_size, std::string_view pending);

}  // namespace velmora::log
