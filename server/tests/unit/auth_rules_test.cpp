// The auth service's pure rules: PKCE checks, the redirect allow-list, rate limits and the
// reading of request bodies.

#include <gtest/gtest.h>

#include "auth/pkce.hpp"
#include "auth/redirects.hpp"
#include "auth/requests.hpp"
#include "auth/url_text.hpp"

namespace velmora::server::auth {
namespace {

TEST(AuthPkce, VerifierMustMatchTheChallengeForItsMethod) {
    // The example pair of RFC 7636, appendix B.
    const std::string sample = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    const std::string sample_challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
    const std::string other = std::string(43, 'a');
    const struct {
        const char* name;
        std::string verifier;
        PkceChallenge challenge;
        bool matches;
    } cases[] = {
        {"s256 match", sample, {sample_challenge, PkceMethod::s256}, true},
        {"s256 other verifier", other, {sample_challenge, PkceMethod::s256}, false},
        {"s256 challenge sent as verifier", sample_challenge, {sample_challenge, PkceMethod::s256}, false},
        {"plain match", other, {other, PkceMethod::plain}, true},
        {"plain mismatch", sample, {other, PkceMethod::plain}, false},
        {"verifier too short", "abc", {"abc", PkceMethod::plain}, false},
        {"verifier with forbidden characters", std::string(42, 'a') + "/", {std::string(42, 'a') + "/", PkceMethod::plain}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(pkce_verifier_matches(c.verifier, c.challenge), c.matches) << c.name;

    EXPECT_EQ(*parse_pkce_method("s256"), PkceMethod::s256);
    EXPECT_EQ(*parse_pkce_method("S256"), PkceMethod::s256);
    EXPECT_EQ(*parse_pkce_method("plain"), PkceMethod::plain);
    EXPECT_FALSE(parse_pkce_method("sha1").ok());
}

TEST(AuthRedirects, OnlyKnownOriginsAreHonoured) {
    AuthSettings settings;
    settings.hosted_client_url = "http://127.0.0.1:54321";
    settings.site_url = "https://velmora.example";
    settings.development_url = "http://localhost:8081/";
    settings.public_url = "http://127.0.0.1:54399";
    settings.additional_redirect_urls = {"https://district.example:8443"};
    const RedirectPolicy policy(settings);
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:54321/reset-password", true},
        {"http://127.0.0.1:54321", true},
        {"HTTP://127.0.0.1:54321/?x=1#y", true},
        {"https://velmora.example:443/", true},
        {"http://localhost:8081/", true},
        {"https://district.example:8443/join", true},
        {"https://district.example/join", false},
        {"http://127.0.0.1:54399/", true},
        {"http://127.0.0.1:54322/", false},
        {"https://evil.example/", false},
        {"http://127.0.0.1:54321@evil.example/", false},
        {"http://127.0.0.1:54321.evil.example/", false},
        {"//evil.example/", false},
        {"javascript:alert(1)//http://127.0.0.1:54321", false},
        {"http://127.0.0.1:54321\\@evil.example/", false},
        {"http://127.0.0.1:54321/\r\nLocation: x", false},
        {"https://velmora.example.evil.example/", false},
        {"/reset-password", false},
        {"", false},
        {"velmora://localhost/reset-password", true},
        {"VELMORA://localhost", true},
        {"velmora://localhost?code=1", true},
        {"velmora://localhost:8080/", false},
        {"velmora://localhost.evil.example/", false},
        {"velmora://localhost@evil.example/", false},
        {"velmora://evil.example/", false},
        {"velmora:/localhost/", false},
        {"velmora://localhost/\r\nx", false},
        {"file://localhost/etc/passwd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(policy.allows(c.url), c.allowed) << c.url;
    EXPECT_EQ(policy.resolve(std::string("https://evil.example/")), "http://127.0.0.1:54321");
    EXPECT_EQ(policy.resolve(std::nullopt), "http://127.0.0.1:54321");
    EXPECT_EQ(policy.resolve(std::string("http://localhost:8081/x")), "http://localhost:8081/x");
}

TEST(AuthRequests, BodiesAreCheckedFieldByField) {
    const auto read = [](const std::string& body) {
        HttpRequest request;
        request.body = body;
        return parse_body_object(request);
    };
    EXPECT_TRUE(read("").ok());
    EXPECT_EQ(read("{").error().code, "bad_json");
    EXPECT_EQ(read("[1]").error().code, "bad_json");

    const struct {
        const char* body;
        const char* code;  // nullptr: accepted
    } emails[] = {
        {R"({"email":"  Ana.Ruiz@Example.ORG "})", nullptr},
        {R"({"email":"ana+iep@school.example"})", nullptr},
        {R"({})", "validation_failed"},
        {R"({"email":null})", "validation_failed"},
        {R"({"email":""})", "validation_failed"},
        {R"({"email":42})", "validation_failed"},
        {R"({"email":"ana"})", "email_address_invalid"},
        {R"({"email":"ana@localhost"})", "email_address_invalid"},
        {R"({"email":"a@b@example.org"})", "email_address_invalid"},
        {R"({"email":"ana @example.org"})", "email_address_invalid"},
        {R"({"email":"ana@example..org"})", "email_address_invalid"},
        {R"({"email":"ana@example.org\r\nBcc: x@y.z"})", "email_address_invalid"},
    };
    for (const auto& c : emails) {
        auto email = required_email(*read(c.body));
        if (c.code) {
            ASSERT_FALSE(email.ok()) << c.body;
            EXPECT_EQ(email.error().code, c.code) << c.body;
            EXPECT_EQ(email.error().status, 400u) << c.body;
        } else {
            EXPECT_TRUE(email.ok()) << c.body;
        }
    }
    EXPECT_EQ(*required_email(*read(R"({"email":"  Ana.Ruiz@Example.ORG "})")), "ana.ruiz@example.org");

    const std::string challenge(43, 'x');
    const struct {
        std::string body;
        bool accepted;
        bool present;
    } pkce[] = {
        {R"({})", true, false},
        {R"({"code_challenge":null,"code_challenge_method":null})", true, false},
        {R"({"code_challenge":")" + challenge + R"(","code_challenge_method":"s256"})", true, true},
        {R"({"code_challenge":")" + challenge + R"("})", false, false},
        {R"({"code_challenge":")" + challenge + R"(","code_challenge_method":"md5"})", false, false},
        {R"({"code_challenge":"short","code_challenge_method":"s256"})", false, false},
        {R"({"code_challenge":7,"code_challenge_method":"s256"})", false, false},
    };
    for (const auto& c : pkce) {
        auto parsed = optional_pkce(*read(c.body));
        ASSERT_EQ(parsed.ok(), c.accepted) << c.body;
        if (parsed.ok()) {
            EXPECT_EQ(parsed->has_value(), c.present) << c.body;
        } else {
            EXPECT_EQ(parsed.error().status, 400u) << c.body;
        }
    }

    EXPECT_EQ(optional_object(*read(R"({"data":[1]})"), "data").error().code, "validation_failed");
    EXPECT_EQ(*optional_object(*read(R"({"data":null})"), "data"), nlohmann::json::object());
    // The rule the screens state: 12 characters (not bytes) or more, with a letter and a digit.
    struct PasswordCase {
        const char* password;
        std::vector<std::string> reasons;  // empty: accepted
    };
    const std::vector<PasswordCase> passwords{
        {"correct horse 1", {}},
        {"héllo wörld 1", {}},
        {"short 1", {"length"}},
        {"héllo wörl1", {"length"}},  // 13 bytes but 11 characters
        {"correct horse battery", {"characters"}},
        {"123456789012", {"characters"}},
        {"abc", {"length", "characters"}},
    };
    for (const auto& c : passwords) {
        auto checked = check_password_strength(c.password);
        ASSERT_EQ(checked.ok(), c.reasons.empty()) << c.password;
        if (checked.ok()) continue;
        EXPECT_EQ(checked.error().status, 422u) << c.password;
        EXPECT_EQ(checked.error().code, "weak_password") << c.password;
        EXPECT_EQ(checked.error().extra["weak_password"]["reasons"], nlohmann::json(c.reasons)) << c.password;
    }
}

TEST(AuthUrlText, QueryValuesRoundTrip) {
    EXPECT_EQ(query_parameter("type=signup&redirect_to=http%3A%2F%2Fa.example%2F%3Fx%3D1+2", "redirect_to"),
              "http://a.example/?x=1 2");
    EXPECT_EQ(query_parameter("a=1&b", "b"), "");
    EXPECT_EQ(query_parameter("a=%zz", "a"), std::nullopt);
    EXPECT_EQ(query_parameter("a=%4", "a"), std::nullopt);
    EXPECT_EQ(append_query_parameter("http://h/p#frag", "code", "a b&c"), "http://h/p?code=a%20b%26c#frag");
    EXPECT_EQ(append_query_parameter("http://h/p?x=1", "code", "c"), "http://h/p?x=1&code=c");
    const std::string tricky = "http://h/verify?token=a&type=b c";
    EXPECT_EQ(percent_decode(percent_encode(tricky)), tricky);
}

}  // namespace
}  // namespace velmora::server::auth
