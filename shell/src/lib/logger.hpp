#pragma once
// The process-wide logger every part of the shell writes to:
//   velmora::log::warn(velmora::config::kLogTarget, "update check failed: " + error);
// Lines at or above the threshold (Warn) go to standard output and to the log file; lines are
// buffered and written when the logger flushes, which it does after each line it keeps and on
// flush(). Lines logged before install() are kept and written once the targets exist, so the
// warnings of the earliest start-up steps are not lost.

#include <filesystem>
#include <string_view>

#include "lib/log_format.hpp"
#include "velmora/result.hpp"

namespace velmora::log {

struct Settings {
    std::filesystem::path file;  // created with its directory if missing
    Level threshold = Level::Warn;
    bool to_stdout = true;
};

// Installs the targets; fails when the log file's directory or the file cannot be created.
Result<void> install(const Settings& settings);

void write(std::string_view target, Level level, std::string_view message);
inline void error(std::string_view target, std::string_view message) {
    write(target, Level::Error, message);
}
inline void warn(std::string_view target, std::string_view message) {
    write(target, Level::Warn, message);
}
inline void info(std::string_view target, std::string_view message) {
    write(target, Level::Info, message);
}
inline void debug(std::string_view target, std::string_view message) {
    write(target, Level::Debug, message);
}

// Writes the pending lines out; failures of the file target are swallowed, as every failure after
// start-up is.
void flush();

// Drops the targets and pending lines (for tests and orderly exit after a final flush).
void uninstall();

}  // namespace velmora::log
