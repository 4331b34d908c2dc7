/*
 * Checks how a suggested download name becomes a file name: plain_file_name reduces it to a bare
 * name, and free_file_name then numbers it if that name is in use.
 */
#include "lib/download_name.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velmora::downloads {
namespace {

TEST(DownloadName, KeepsOnlyAPlainFileName) {
    // The last part after a slash or backslash is kept, then leading dots and control characters
    // go, so `../../.bashrc` ends as `bashrc`. If nothing remains, the name is `download`.
    const std::pair<const char*, const char*> cases[] = {
        {"velmora-contact-log-maya-ruiz-2026-11-20.csv", "velmora-contact-log-maya-ruiz-2026-11-20.csv"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"a\\b\\report.csv", "report.csv"},
        {"bad\nname\t.csv", "badname.csv"},
        {"...", "download"},
        {"", "download"},
        {"Zoë O’Neil.csv", "Zoë O’Neil.csv"},
    };
    for (const auto& [suggested, expected] : cases) EXPECT_EQ(plain_file_name(suggested), expected) << suggested;
}

TEST(DownloadName, TakesTheNextFreeName) {
    std::set<std::string> present;
    // Captures `present` by reference, so assigning a new set below changes what counts as taken.
    const auto taken = [&](const std::string& name) { return present.count(name) > 0; };
    EXPECT_EQ(free_file_name("log.csv", taken), "log.csv");
    present = {"log.csv"};
    EXPECT_EQ(free_file_name("log.csv", taken), "log (2).csv");
    present = {"log.csv", "log (2).csv", "log (3).csv"};
    EXPECT_EQ(free_file_name("log.csv", taken), "log (4).csv");
    present = {"README"};
    EXPECT_EQ(free_file_name("README", taken), "README (2)");
    // If every candidate is taken the search gives up with an empty name instead of looping
    // forever, so callers must check for it.
    EXPECT_EQ(free_file_name("x.csv", [](const std::string&) { return true; }), "");
}

}  // namespace
}  // namespace velmora::downloads
