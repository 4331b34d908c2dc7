/*
 * Tests the log from the text of one line up to the file on disk. format_line and plan_file_write
 * are checked as plain functions: the first builds a line, the second decides whether the file
 * starts anew and how many pending bytes to drop. The LoggerService tests then install the real
 * logger on a temporary file and read back what it wrote. That logger is shared by the whole
 * process, so it has to be uninstalled after each test.
 */
#include "lib/logger.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace log = velmora::log;

namespace {

// Gives an empty string if the file cannot be opened, so a missing log shows up as a failed search
// in the caller.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A sys_days-free way to build 2026-01-31 08:05:09 UTC.
std::chrono::system_clock::time_point utc_20260131_080509() {
    // Seconds since the Unix epoch: 1769817600 is midnight on that day, and 08:05:09 adds 29109.
    return std::chrono::system_clock::time_point(std::chrono::seconds(1769846709));
}

}  // namespace

TEST(LogLine, FormatsDateTimeTargetAndLevelInUtc) {
    EXPECT_EQ(log::format_line(utc_20260131_080509(), "velmora_desktop_lib", log::Level::Warn,
                               "update check failed: timeout"),
              "[2026-01-31][08:05:09][velmora_desktop_lib][WARN] update check failed: timeout\n");
    // Milliseconds are cut off, not rounded up, so 999 of them still print as :09. An empty
    // message keeps the space after the level and the newline.
    EXPECT_EQ(log::format_line(utc_20260131_080509() + std::chrono::milliseconds(999), "t",
                               log::Level::Error, ""),
              "[2026-01-31][08:05:09][t][ERROR] \n");
}

TEST(LogFileRule, StartsAfreshInsteadOfPassing40000Bytes) {
    const std::string line(100, 'x');
    struct Case {
        std::size_t file_size;
        std::size_t pending_size;
        bool start_new;
    };
    const std::vector<Case> cases = {
        {0, 100, false},
        {39900, 100, false},  // exactly 40000: still fits
        {39901, 100, true},   // one byte past
        {0, 39999, false},    // an empty file is never restarted
    };
    for (const auto& c : cases) {
        auto plan = log::plan_file_write(c.file_size, std::string(c.pending_size, 'x'));
        EXPECT_EQ(plan.start_new_file, c.start_new) << c.file_size << "+" << c.pending_size;
        EXPECT_EQ(plan.skip_bytes, 0u);
    }
    // Pending lines that alone exceed the limit keep only their newest whole lines.
    std::string pending;
    for (int i = 0; i < 500; ++i) pending += std::string(99, 'a' + i % 26) + "\n";  // 50000 bytes
    auto plan = log::plan_file_write(10, pending);
    EXPECT_TRUE(plan.start_new_file);
    // 50000 pending bytes less the limit of 40000 leaves 10000 to skip. That is exactly 100 lines
    // of 100 bytes, so the cut falls on a line boundary.
    EXPECT_EQ(plan.skip_bytes, 10000u);
}

class LoggerService : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory; remove_all clears leftovers from an earlier run with the same id.
        dir_ =
            std::filesystem::temp_directory_path() / ("velmora-log-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        file_ = dir_ / "logs" / "Velmora.log";
    }
    void TearDown() override {
        // Uninstall comes first so that the logger has let go of the file before its directory is
        // deleted.
        log::uninstall();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::filesystem::path file_;
};

TEST_F(LoggerService, WritesWarnAndAboveIncludingLinesFromBeforeInstall) {
    // Nothing is installed yet: the warning has to be held and written once install names a file,
    // while the info line must not turn up later.
    log::warn("early", "no session bus");
    log::info("early", "discarded");
    ASSERT_TRUE(log::install({file_, log::Level::Warn, false}).ok());
    log::info("velmora_desktop_lib", "checking for updates");
    log::debug("velmora_desktop_lib", "Asset `/x` not found; fallback to /x.html");
    log::error("velmora_desktop_lib", "broken");
    log::flush();
    const std::string text = read_all(file_);
    EXPECT_NE(text.find("[early][WARN] no session bus\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[velmora_desktop_lib][ERROR] broken\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("discarded"), std::string::npos);
    EXPECT_EQ(text.find("checking for updates"), std::string::npos);
    EXPECT_EQ(text.find("fallback"), std::string::npos);
    EXPECT_LT(text.find("no session bus"), text.find("broken"));
}

TEST_F(LoggerService, FileNeverExceedsTheLimit) {
    ASSERT_TRUE(log::install({file_, log::Level::Warn, false}).ok());
    const std::string message(200, 'm');
    std::size_t previous = 0;
    bool restarted = false;
    // 400 messages of over 200 bytes exceed 80000 bytes, twice the 40000 limit, so at least one
    // restart must happen. It is noticed as a drop in file size.
    for (int i = 0; i < 400; ++i) {
        log::warn("velmora_desktop_lib", message + std::to_string(i));
        const auto size = std::filesystem::file_size(file_);
        EXPECT_LE(size, log::kMaxFileBytes);
        if (size < previous) restarted = true;
        previous = size;
    }
    EXPECT_TRUE(restarted);
    // After a restart the file holds only whole, recent lines.
    const std::string text = read_all(file_);
    EXPECT_TRUE(text.starts_with("[")) << text.substr(0, 40);
    // There is no flush before reading, so the last warning must have reached the file by the time
    // warn returned.
    EXPECT_NE(text.find(message + "399\n"), std::string::npos);
}

TEST_F(LoggerService, InstallFailsWhenTheDirectoryCannotBeCreated) {
    std::filesystem::create_directories(dir_);
    // A regular file now occupies the path of the `logs` directory, so creating that directory has
    // to fail. The temporary stream closes at the end of the statement.
    std::ofstream(dir_ / "logs") << "a file where the directory should be";
    EXPECT_FALSE(log::install({file_, log::Level::Warn, false}).ok());
}
