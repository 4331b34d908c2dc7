/*
 * Checks the path of a page's request into the shell: parse_message turns JSON text into one of
 * several command structs, may_use_bridge judges the caller's URI, external_target vets a link
 * meant for the desktop, and shortened trims notification text. The tests share no state and call
 * these functions directly, with no window involved. Failures come back as results whose text is
 * mostly compared in full, so rewording a message in the library breaks tests here.
 */
#include "lib/bridge_command.hpp"

#include <gtest/gtest.h>

namespace velmora::bridge {
namespace {

TEST(BridgeMessage, AcceptsTheServerCommands) {
    // std::get throws if the variant holds another command, so the lookup also proves which struct
    // the name selected. The address is expected back unchanged, with or without a scheme.
    auto check = parse_message(R"({"cmd":"check_server","args":{"address":"velmora.district.example"}})");
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(std::get<CheckServer>(*check).address, "velmora.district.example");
    auto use = parse_message(R"({"cmd":"use_server","args":{"address":"https://a.example"}})");
    ASSERT_TRUE(use.ok()) << use.error();
    EXPECT_EQ(std::get<UseServer>(*use).address, "https://a.example");
    // `args` is a valid object here, so the failure comes from looking up the argument, and the
    // message names both command and argument.
    auto missing = parse_message(R"({"cmd":"use_server","args":{}})");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "command `use_server`: missing argument `address`");
}

TEST(BridgeMessage, AcceptsTheTwoCommandsWithTheirArguments) {
    auto open = parse_message(R"({"cmd":"open_external","args":{"url":"https://example.com"}})");
    ASSERT_TRUE(open.ok()) << open.error();
    EXPECT_EQ(std::get<OpenExternal>(*open).url, "https://example.com");

    auto notify = parse_message(R"({"cmd":"notify","args":{"title":"New message","body":"Hi"}})");
    ASSERT_TRUE(notify.ok()) << notify.error();
    EXPECT_EQ(std::get<Notify>(*notify).title, "New message");
    EXPECT_EQ(std::get<Notify>(*notify).body, "Hi");
}

TEST(BridgeMessage, RejectsMalformedMessagesWithTheirReason) {
    // The rows work inwards through the message: the outer value, `cmd`, the command name, `args`,
    // then single arguments. Leaving `args` out gives the same error as giving it the wrong type.
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "malformed command message: expected an object"},
        {"[1,2]", "malformed command message: expected an object"},
        {R"({"args":{}})", "malformed command message: `cmd` must be a string"},
        {R"({"cmd":7,"args":{}})", "malformed command message: `cmd` must be a string"},
        {R"({"cmd":"read_file","args":{"path":"/etc/passwd"}})", "unknown command `read_file`"},
        {R"({"cmd":"notify"})", "command `notify`: arguments must be an object"},
        {R"({"cmd":"notify","args":"x"})", "command `notify`: arguments must be an object"},
        {R"({"cmd":"notify","args":{"title":"t"}})", "command `notify`: missing argument `body`"},
        {R"({"cmd":"notify","args":{"title":1,"body":"b"}})",
         "command `notify`: argument `title` must be a string"},
        {R"({"cmd":"open_external","args":{"url":null}})",
         "command `open_external`: argument `url` must be a string"},
    };
    for (const auto& [message, error] : cases) {
        auto parsed = parse_message(message);
        ASSERT_FALSE(parsed.ok()) << message;
        EXPECT_EQ(parsed.error(), error) << message;
    }
}

TEST(BridgeOrigin, OnlyTheBundleOriginMayCall) {
    // Scheme, host and port all count, while path and query do not: the students page with its
    // query passes, yet the same scheme and host with `:8080` is refused.
    const std::pair<const char*, bool> cases[] = {
        {"velmora://localhost/index.html", true},
        {"velmora://localhost/students/7?tab=team", true},
        {"velmora://other/index.html", false},
        {"velmora://localhost:8080/index.html", false},
        {"http://localhost:8081/", false},
        {"http://127.0.0.1:54321/", false},
        {"https://example.com/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [uri, allowed] : cases) EXPECT_EQ(may_use_bridge(uri), allowed) << uri;
}

TEST(OpenExternal, PassesNormalisedHttpsAndMailtoAndBlocksTheRest) {
    auto upper = external_target("https://EXAMPLE.Com", "");
    ASSERT_TRUE(upper.ok()) << upper.error();
    EXPECT_EQ(*upper, "https://example.com/");

    // 443 is the default port of https, so it disappears, and the host is lower-cased. Path, query
    // and fragment keep their spelling because case can matter there.
    auto with_path = external_target("https://Example.com:443/Terms?x=1#top", "");
    ASSERT_TRUE(with_path.ok());
    EXPECT_EQ(*with_path, "https://example.com/Terms?x=1#top");

    auto mail = external_target("mailto:Team@Example.com", "");
    ASSERT_TRUE(mail.ok());
    EXPECT_EQ(*mail, "mailto:Team@Example.com");

    for (const char* refused : {"http://example.com/", "file:///etc/passwd", "tel:+1555",
                                "javascript:alert(1)", "velmora://localhost/"}) {
        // The backend is an https origin here, so it makes no exception for the plain http address
        // in the list.
        auto result = external_target(refused, "https://backend.example.com");
        ASSERT_FALSE(result.ok()) << refused;
        EXPECT_EQ(result.error(), "blocked") << refused;
    }
}

TEST(OpenExternal, PlainHttpOnlyOnExactlyTheBackendOrigin) {
    const char* backend = "http://127.0.0.1:54321";
    auto page = external_target("http://127.0.0.1:54321/_payments/test/checkout/test_cs_x", backend);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(*page, "http://127.0.0.1:54321/_payments/test/checkout/test_cs_x");
    // Each address departs from the backend origin in one respect: another port, another host
    // name, no port (which means 80), a user name, or another scheme.
    for (const char* refused : {"http://127.0.0.1:54322/x", "http://localhost:54321/x", "http://127.0.0.1/x",
                                "http://user@127.0.0.1:54321/x", "ftp://127.0.0.1:54321/x"}) {
        auto result = external_target(refused, backend);
        ASSERT_FALSE(result.ok()) << refused;
        EXPECT_EQ(result.error(), "blocked") << refused;
    }
    // Without a backend no plain http address gets through, and an https backend does not admit
    // the http address of the same host.
    EXPECT_FALSE(external_target("http://127.0.0.1:54321/x", "").ok());
    EXPECT_FALSE(external_target("http://example.com/", "https://example.com").ok());
}

TEST(OpenExternal, TextThatIsNoUrlGivesTheParserError) {
    // An error other than `blocked` tells text that could not be parsed apart from a URL that
    // parsed but was refused.
    auto relative = external_target("/privacy", "");
    ASSERT_FALSE(relative.ok());
    EXPECT_NE(relative.error(), "blocked");
    EXPECT_NE(relative.error().find("not absolute"), std::string::npos) << relative.error();

    auto empty_host = external_target("https://", "");
    ASSERT_FALSE(empty_host.ok());
    EXPECT_EQ(empty_host.error(), "empty host");
}

TEST(NotifyText, KeepsWholeScalarValuesUpToTheLimits) {
    // "é" is two bytes, "😀" four: a byte-based cut would split them.
    std::string body;
    // 150 pairs make 300 scalar values; the 100 pairs expected below are 200 of them, or 600
    // bytes.
    for (int i = 0; i < 150; ++i) body += "é😀";
    const std::string title(80, 'T');
    // The title has 81 scalar values, one above its limit of 80, so just the final `é` is dropped.
    auto shown = shortened({title + "é", body});
    EXPECT_EQ(shown.title, title);

    std::string expected_body;
    for (int i = 0; i < 100; ++i) expected_body += "é😀";
    EXPECT_EQ(shown.body, expected_body);

    auto short_one = shortened({"Class update", "A new update was shared with you"});
    EXPECT_EQ(short_one.title, "Class update");
    EXPECT_EQ(short_one.body, "A new update was shared with you");
    EXPECT_EQ(first_scalars("", 5), "");
}

}  // namespace
}  // namespace velmora::bridge
