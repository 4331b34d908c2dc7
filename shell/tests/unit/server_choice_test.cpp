// Which server the app uses, how a typed address is read, and what a discovery document must say.
#include <gtest/gtest.h>

#include "lib/app_link.hpp"
#include "lib/csp.hpp"
#include "lib/server_choice.hpp"
#include "lib/server_discovery.hpp"

namespace velmora::backend {
namespace {

TEST(ServerAddress, TypedAddressesBecomeOriginsOrSayWhyNot) {
    const struct {
        const char* typed;
        const char* origin;  // nullptr: refused with `problem`
        Problem problem;
    } cases[] = {
        {"velmora.district.example", "https://velmora.district.example", {}},
        {"  HTTPS://Velmora.District.Example:443/ ", "https://velmora.district.example", {}},
        {"https://velmora.district.example:8443", "https://velmora.district.example:8443", {}},
        {"http://127.0.0.1:54321", "http://127.0.0.1:54321", {}},
        {"http://localhost:8000/", "http://localhost:8000", {}},
        {"http://[::1]:9000", "http://[::1]:9000", {}},
        {"http://velmora.district.example", nullptr, Problem::Insecure},
        {"http://10.0.0.5:54321", nullptr, Problem::Insecure},
        {"https://velmora.district.example/app", nullptr, Problem::InvalidAddress},
        {"https://velmora.district.example/?x=1", nullptr, Problem::InvalidAddress},
        {"https://user@velmora.district.example", nullptr, Problem::InvalidAddress},
        {"ftp://velmora.district.example", nullptr, Problem::InvalidAddress},
        {"javascript:alert(1)", nullptr, Problem::InvalidAddress},
        {"", nullptr, Problem::InvalidAddress},
        {"   ", nullptr, Problem::InvalidAddress},
    };
    for (const auto& c : cases) {
        auto origin = normalise_address(c.typed);
        // The null check picks the branch, so the problem column matters only in refused rows and
        // is left as {} in the others.
        if (c.origin) {
            ASSERT_TRUE(origin.ok()) << c.typed;
            EXPECT_EQ(*origin, c.origin) << c.typed;
        } else {
            ASSERT_FALSE(origin.ok()) << c.typed;
            EXPECT_EQ(origin.error(), c.problem) << c.typed;
        }
    }
}

// The three sources are tried in a fixed order: the first file's text, the second file's text,
// then the build default. Only an address from the first one sets locked.
TEST(ServerChoice, ItsFileLocksThenThePersonsChoiceThenTheBuildDefault) {
    std::vector<std::string> warnings;
    const std::string it = R"({"server": "https://velmora.district.example"})";
    const std::string mine = R"({"server": "https://other.example"})";
    auto locked = choose(it, mine, "http://127.0.0.1:54321", warnings);
    EXPECT_EQ(locked.address, "https://velmora.district.example");
    EXPECT_TRUE(locked.locked);

    auto chosen = choose(std::nullopt, mine, "http://127.0.0.1:54321", warnings);
    EXPECT_EQ(chosen.address, "https://other.example");
    EXPECT_FALSE(chosen.locked);

    auto fallback = choose(std::nullopt, std::nullopt, "http://127.0.0.1:54321", warnings);
    EXPECT_EQ(fallback.address, "http://127.0.0.1:54321");
    EXPECT_TRUE(warnings.empty());

    // An empty build default means no server is configured, which gives an absent address and not
    // an empty string.
    auto none = choose(std::nullopt, std::nullopt, "", warnings);
    EXPECT_FALSE(none.address.has_value());

    // A broken or unsafe file is passed over with a warning naming it.
    auto broken = choose(std::string("{not json"), std::string(R"({"server": "http://10.1.1.1"})"), "", warnings);
    EXPECT_FALSE(broken.address.has_value());
    EXPECT_FALSE(broken.locked);
    // The warnings vector is shared by all the calls above and was still empty before the last
    // one, so index 0 belongs to the first file and index 1 to the second.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("system's desktop settings"), std::string::npos);
    EXPECT_NE(warnings[1].find("insecure"), std::string::npos);
}

// The cache text carries the address it was fetched for, and reading it back compares that with
// the address now in use. After a switch from a.example to b.example the old document is therefore
// ignored, and unparsable text counts as no cache.
TEST(ServerChoice, TheKeptDocumentServesOnlyItsOwnAddress) {
    const auto text = discovery_cache_text("https://a.example", {{"api_url", "https://a.example"}});
    EXPECT_TRUE(cached_discovery(text, "https://a.example").has_value());
    EXPECT_FALSE(cached_discovery(text, "https://b.example").has_value());
    EXPECT_FALSE(cached_discovery("garbage", "https://a.example").has_value());
}

// Builds a complete discovery document whose URLs all share one origin, so that a test can spoil a
// single property and know what caused the refusal.
nlohmann::json document(const std::string& origin, const std::string& version = "0.1.11") {
    std::string ws = origin;
    ws.replace(0, 4, "ws");
    return {{"api_url", origin},         {"realtime_url", ws + "/realtime/v1"},
            {"publishable_key", "sb_publishable_x"}, {"web_url", origin},
            {"site_url", origin},        {"version", version},
            {"features", {{"assistant", false}, {"translation", {"en", "es"}}, {"payments", "off"}}}};
}

TEST(Discovery, ADocumentIsReadOrRefusedWithItsReason) {
    // The arguments are the address that was asked, the body it returned and the app's own
    // version, against which the document's version is judged.
    auto good = read_discovery("https://a.example", document("https://a.example").dump(), "0.1.11");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good->realtime_url, "wss://a.example/realtime/v1");
    EXPECT_EQ(good->publishable_key, "sb_publishable_x");

    auto missing_key = document("https://a.example");
    missing_key.erase("publishable_key");
    // The body names http URLs on a remote host although it is read for an https address; this is
    // reported as NotVelmora, not as Insecure.
    auto plain_remote = document("http://a.example");
    // Against app version 0.1.11, a server at 1.0.0 has a different major version and one at 0.0.9
    // is too old. Both documents are otherwise complete, so the version alone decides.
    auto newer_major = document("https://a.example", "1.0.0");
    auto too_old = document("https://a.example", "0.0.9");
    const std::pair<std::string, Problem> refused[] = {
        {"<html>It works!</html>", Problem::NotVelmora},
        {"[]", Problem::NotVelmora},
        {missing_key.dump(), Problem::NotVelmora},
        {plain_remote.dump(), Problem::NotVelmora},
        {newer_major.dump(), Problem::Incompatible},
        {too_old.dump(), Problem::Incompatible},
    };
    for (const auto& [body, problem] : refused) {
        auto read = read_discovery("https://a.example", body, "0.1.11");
        ASSERT_FALSE(read.ok()) << body;
        EXPECT_EQ(read.error(), problem) << body;
    }
}

TEST(Discovery, ThePagePolicyNamesTheChosenServerOnly) {
    auto info = read_discovery("http://127.0.0.1:7001", document("http://127.0.0.1:7001").dump(), "0.1.11");
    ASSERT_TRUE(info.ok());
    const auto policy = csp::base_policy(*origin_of(info->api_url), *origin_of(info->realtime_url)).to_string();
    EXPECT_NE(policy.find("connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:7001 ws://127.0.0.1:7001"),
              std::string::npos);
    // The closing semicolon is part of the match: it proves that the list ends after the http
    // origin and that the websocket origin is not added to the image sources.
    EXPECT_NE(policy.find("img-src 'self' data: blob: http://127.0.0.1:7001;"), std::string::npos);
    // Empty origins add nothing, so before a server is chosen the page can connect only to itself
    // and the ipc sources.
    const auto without = csp::base_policy("", "").to_string();
    EXPECT_NE(without.find("connect-src 'self' ipc: http://ipc.localhost;"), std::string::npos);

    auto settings = page_settings(std::string("http://127.0.0.1:7001"), true, *info, std::nullopt);
    EXPECT_EQ(settings["locked"], true);
    EXPECT_EQ(settings["discovery"]["api_url"], "http://127.0.0.1:7001");
    EXPECT_TRUE(settings["problem"].is_null());
    // Without a discovery document the page gets null in its place and the problem as a lower-case
    // word; in the successful case above the problem is the null one.
    auto failed = page_settings(std::string("https://a.example"), false, std::nullopt, Problem::Unreachable);
    EXPECT_TRUE(failed["discovery"].is_null());
    EXPECT_EQ(failed["problem"], "unreachable");
}

// A link must have the velmora scheme and exactly the host localhost, with no port or user part.
// Path and query are kept, while scheme and host are lower-cased.
TEST(AppLink, OnlyTheAppsOwnPagesComeInFromTheCommandLine) {
    EXPECT_EQ(app_link::page_link("velmora://localhost/reset-password?code=abc"),
              "velmora://localhost/reset-password?code=abc");
    EXPECT_EQ(app_link::page_link("VELMORA://LOCALHOST/x"), "velmora://localhost/x");
    for (const char* refused : {"velmora://evil.example/", "velmora://localhost:1/", "velmora://a@localhost/",
                                "https://localhost/", "file:///etc/passwd", "--automation", ""}) {
        EXPECT_FALSE(app_link::page_link(refused).has_value()) << refused;
    }
    EXPECT_EQ(app_link::from_arguments({"velmora-desktop", "velmora://localhost/confirm"}),
              "velmora://localhost/confirm");
    // The first argument is the program name and is skipped, so even a valid link in that position
    // is not taken.
    EXPECT_FALSE(app_link::from_arguments({"velmora://localhost/ignored-program-name"}).has_value());
}

}  // namespace
}  // namespace velmora::backend
