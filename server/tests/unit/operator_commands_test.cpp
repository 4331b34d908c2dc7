// The operator's moderator commands on the command line: the address comes right after the
// command, the usual database flags may follow, and a missing address is refused.
#include <gtest/gtest.h>

#include "app/settings.hpp"

namespace {

using velmora::server::app::Command;
using velmora::server::app::parse_command_line;

std::optional<std::string> no_environment(const char*) { return std::nullopt; }

TEST(ModeratorCommands, TakeTheAddressAndTheDatabaseFlags) {
    auto grant = parse_command_line({"grant-moderator", "mia@example.org", "--data-dir", "/tmp/velmora-x"}, no_environment);
    ASSERT_TRUE(grant) << grant.error();
    EXPECT_EQ(grant->kind, Command::Kind::GrantModerator);
    EXPECT_EQ(grant->moderator_email, "mia@example.org");
    EXPECT_EQ(grant->settings.data_dir, "/tmp/velmora-x");

    auto revoke = parse_command_line({"revoke-moderator", "mia@example.org"}, no_environment);
    ASSERT_TRUE(revoke) << revoke.error();
    EXPECT_EQ(revoke->kind, Command::Kind::RevokeModerator);
}

TEST(ModeratorCommands, RefuseAMissingAddress) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"grant-moderator"}, {"revoke-moderator", "--data-dir", "/tmp/velmora-x"}}) {
        auto parsed = parse_command_line(arguments, no_environment);
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error().find("e-mail address"), std::string::npos) << parsed.error();
    }
}

}  // namespace
