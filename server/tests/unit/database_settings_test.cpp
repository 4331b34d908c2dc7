// How the server reads the database settings it is given: the replication connection made from
// either form of connection string, the realtime slot of a server, and the per-job intervals.

#include <gtest/gtest.h>

#include <map>

#include "jobs/job_runner.hpp"
#include "jobs/orphaned_files_job.hpp"
#include "realtime/change_capture.hpp"

namespace velmora::server {
namespace {

std::map<std::string, std::string> as_map(const ConnParams& params) {
    std::map<std::string, std::string> out;
    for (const auto& [keyword, value] : params) {
        EXPECT_FALSE(out.contains(keyword)) << keyword << " given twice";
        out[keyword] = value;
    }
    return out;
}

TEST(ReplicationConnection, ReadsUrlsAndKeywordStringsAlike) {
    const struct {
        const char* conninfo;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"postgresql://velmora@db.example:6543/district",
         {{"user", "velmora"},
          {"host", "db.example"},
          {"port", "6543"},
          {"dbname", "district"},
          {"replication", "database"},
          {"options", "-c TimeZone=UTC"}}},
        {"postgres://u:p%40ss@10.0.0.5/velmora?sslmode=require&application_name=api",
         {{"user", "u"},
          {"password", "p@ss"},
          {"host", "10.0.0.5"},
          {"dbname", "velmora"},
          {"sslmode", "require"},
          {"application_name", "api"},
          {"replication", "database"},
          {"options", "-c TimeZone=UTC"}}},
        {"host=/run/velmora port=5433 user=postgres dbname=postgres",
         {{"host", "/run/velmora"},
          {"port", "5433"},
          {"user", "postgres"},
          {"dbname", "postgres"},
          {"replication", "database"},
          {"options", "-c TimeZone=UTC"}}},
        // Options of the operator's are kept; a replication setting of theirs is replaced.
        {"dbname=velmora options='-c statement_timeout=0' replication=true",
         {{"dbname", "velmora"},
          {"replication", "database"},
          {"options", "-c statement_timeout=0 -c TimeZone=UTC"}}},
        {"postgresql:///velmora?options=-c%20search_path%3Dpublic",
         {{"dbname", "velmora"},
          {"replication", "database"},
          {"options", "-c search_path=public -c TimeZone=UTC"}}},
    };
    for (const auto& c : cases) {
        auto params = realtime::replication_params(c.conninfo);
        ASSERT_TRUE(params.ok()) << c.conninfo;
        EXPECT_EQ(as_map(*params), c.expected) << c.conninfo;
    }
}

TEST(ReplicationConnection, AnUnreadableStringSaysWhy) {
    for (const char* conninfo : {"host=a port", "postgresql://[::1", "nonsense=1"}) {
        auto params = realtime::replication_params(conninfo);
        ASSERT_FALSE(params.ok()) << conninfo;
        EXPECT_NE(params.error().find("cannot be read"), std::string::npos) << params.error();
    }
}

TEST(RealtimeSlot, OwnClusterKeepsTheFixedNameAndSharedDatabasesGetOnePerServer) {
    EXPECT_EQ(realtime::realtime_slot_name(false, "host-a", "/var/lib/velmora/server"),
              "velmora_realtime");
    auto a = realtime::realtime_slot_name(true, "host-a", "/var/lib/velmora/server");
    EXPECT_EQ(a, realtime::realtime_slot_name(true, "host-a", "/var/lib/velmora/server"))
        << "stable across starts";
    EXPECT_NE(a, realtime::realtime_slot_name(true, "host-b", "/var/lib/velmora/server"));
    EXPECT_NE(a, realtime::realtime_slot_name(true, "host-a", "/srv/velmora"));
    EXPECT_LE(a.size(), 63u);
    for (char c : a) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << a;
}

TEST(JobIntervals, SettingsOverrideTheDeclaredIntervalOrTurnAJobOff) {
    std::map<std::string, std::string> settings = {{"VELMORA_JOB_PURGE_MESSAGES_INTERVAL", "30"},
                                                   {"VELMORA_JOB_SEND_REMINDERS_INTERVAL", "off"}};
    auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        auto found = settings.find(name);
        if (found == settings.end()) return std::nullopt;
        return found->second;
    };
    std::vector<jobs::Job> declared = {{"purge_messages", std::chrono::seconds(3600), 500, {}},
                                       {"send_reminders", std::chrono::seconds(60), 100, {}},
                                       {"expire_drafts", std::chrono::seconds(86400), 500, {}}};
    ASSERT_TRUE(jobs::apply_interval_settings(declared, lookup).ok());
    EXPECT_EQ(declared[0].interval, std::chrono::seconds(30));
    EXPECT_FALSE(declared[1].interval.has_value());
    EXPECT_EQ(declared[2].interval, std::chrono::seconds(86400));
    EXPECT_EQ(jobs::describe(declared),
              "purge_messages (every 30 s), send_reminders (off), expire_drafts (every 86400 s)");

    for (const char* bad : {"0", "-5", "1m", "604801", " 30"}) {
        settings["VELMORA_JOB_PURGE_MESSAGES_INTERVAL"] = bad;
        auto applied = jobs::apply_interval_settings(declared, lookup);
        ASSERT_FALSE(applied.ok()) << bad;
        EXPECT_NE(applied.error().find("VELMORA_JOB_PURGE_MESSAGES_INTERVAL"), std::string::npos);
    }
}

TEST(JobIntervals, TheOrphanedFilesGraceIsADayUnlessSetWithinItsBounds) {
    std::optional<std::string> value;
    auto lookup = [&](const std::string&) { return value; };
    EXPECT_EQ(jobs::orphaned_file_grace(lookup).value(), std::chrono::hours(24));
    value = "60";
    EXPECT_EQ(jobs::orphaned_file_grace(lookup).value(), std::chrono::seconds(60));
    // A grace shorter than a minute could take an upload's file before its row commits.
    for (const char* bad : {"59", "0", "2592001", "1h", "-60"}) {
        value = bad;
        auto grace = jobs::orphaned_file_grace(lookup);
        ASSERT_FALSE(grace.ok()) << bad;
        EXPECT_NE(grace.error().find("VELMORA_JOB_REMOVE_ORPHANED_FILES_GRACE"), std::string::npos);
    }
}

}  // namespace
}  // namespace velmora::server
