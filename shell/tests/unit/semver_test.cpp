/*
 * Checks how version strings are parsed and ordered. A parse gives a result that is tested with
 * ok() before its fields are read, and the ordering test feeds parsed versions straight into the
 * comparison operators, so a parsing fault would show up there too.
 */
#include "lib/semver.hpp"

#include <gtest/gtest.h>

using velmora::semver::parse;

TEST(Semver, ParsesTheShellVersionAndFullForms) {
    auto v = parse("0.1.11");
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(v->major, 0u);
    EXPECT_EQ(v->minor, 1u);
    EXPECT_EQ(v->patch, 11u);
    EXPECT_TRUE(v->pre_release.empty());

    auto full = parse("1.2.3-rc.1+build.5");
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_EQ(full->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(full->build, "build.5");
    EXPECT_EQ(full->to_string(), "1.2.3-rc.1+build.5");
}

TEST(Semver, RejectsMalformedVersions) {
    // Leading zeros are refused in the core numbers and in a numeric pre-release part ("01"); the
    // last entry exceeds 64 bits and must fail, not wrap.
    for (const char* text :
         {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.x", "1.2.3-", "1.2.3-rc..1",
          "1.2.3-01", "1.2.3+", "1.2.3-a_b", "1.2.-3", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse(text).ok()) << text;
    }
}

TEST(Semver, OrdersByPrecedence) {
    // Each version is lower than the next (the chain from the Semantic Versioning rules).
    const char* chain[] = {"0.1.9",         "0.1.10",           "0.1.11",     "1.0.0-alpha",
                           "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",      "1.10.0",
                           "2.0.0"};
    // Comparing numbers as text would break 0.1.9 < 0.1.10 and beta.2 < beta.11.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        auto lower = parse(chain[i]);
        auto higher = parse(chain[i + 1]);
        ASSERT_TRUE(lower.ok() && higher.ok());
        EXPECT_LT(*lower, *higher) << chain[i] << " < " << chain[i + 1];
        EXPECT_GT(*higher, *lower) << chain[i + 1] << " > " << chain[i];
    }
    EXPECT_EQ(*parse("1.0.0+a"), *parse("1.0.0+b")) << "build metadata has no precedence";
}
