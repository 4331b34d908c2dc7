#include <gtest/gtest.h>

#include <regex>

#include "auth/auth_context.hpp"
#include "auth/factor_secret.hpp"
#include "auth/qr_svg.hpp"
#include "auth/totp.hpp"

namespace velmora::server::auth {
namespace {

// The SHA-1 seed of RFC 6238's appendix B.
constexpr std::string_view kRfcSecret = "12345678901234567890";

TEST(Totp, MatchesTheRfc6238Sha1Vectors) {
    // The RFC lists eight digits; six-digit codes are their last six.
    struct Vector {
        std::int64_t time;
        const char* code;
    };
    for (const auto& [time, code] : {Vector{59, "287082"}, Vector{1111111109, "081804"},
                                     Vector{1111111111, "050471"}, Vector{1234567890, "005924"},
                                     Vector{2000000000, "279037"}, Vector{20000000000, "353130"}}) {
        EXPECT_EQ(totp_code(kRfcSecret, totp_time_step(time)), code) << "at " << time;
    }
}

TEST(Totp, AcceptsOneStepEitherSideAndEachStepOnce) {
    constexpr std::int64_t now = 1'800'000'015;
    const auto step = totp_time_step(now);
    const auto code_at = [](std::int64_t s) { return totp_code(kRfcSecret, s); };

    EXPECT_EQ(match_totp(kRfcSecret, code_at(step), now, std::nullopt), step);
    EXPECT_EQ(match_totp(kRfcSecret, code_at(step - 1), now, std::nullopt), step - 1);
    EXPECT_EQ(match_totp(kRfcSecret, code_at(step + 1), now, std::nullopt), step + 1);
    EXPECT_FALSE(match_totp(kRfcSecret, code_at(step - 2), now, std::nullopt));
    EXPECT_FALSE(match_totp(kRfcSecret, code_at(step + 2), now, std::nullopt));

    // Once a step was used, neither it nor an earlier one is accepted again.
    EXPECT_FALSE(match_totp(kRfcSecret, code_at(step), now, step));
    EXPECT_FALSE(match_totp(kRfcSecret, code_at(step - 1), now, step));
    EXPECT_EQ(match_totp(kRfcSecret, code_at(step + 1), now, step), step + 1);

    for (const std::string_view wrong : {"", "12345", "1234567", "abcdef"}) {
        EXPECT_FALSE(match_totp(kRfcSecret, wrong, now, std::nullopt)) << wrong;
    }
}

TEST(Base32, EncodesTheRfc4648VectorsAndDecodesThemBack) {
    struct Vector {
        std::string_view bytes;
        std::string_view text;
    };
    for (const auto& [bytes, text] : {Vector{"", ""}, Vector{"f", "MY"}, Vector{"fo", "MZXQ"}, Vector{"foo", "MZXW6"},
                                      Vector{"foob", "MZXW6YQ"}, Vector{"fooba", "MZXW6YTB"},
                                      Vector{"foobar", "MZXW6YTBOI"}}) {
        EXPECT_EQ(base32_encode(bytes), text);
        EXPECT_EQ(base32_decode(text), std::optional<std::string>(bytes)) << text;
    }
    const std::string secret = random_totp_secret();
    EXPECT_EQ(secret.size(), 20u);
    EXPECT_EQ(base32_decode(base32_encode(secret)), secret);
}

TEST(Base32, ReadsTheWaysPeopleTypeAKeyAndRefusesMistakes) {
    EXPECT_EQ(base32_decode("mzxw 6ytb oi"), std::optional<std::string>("foobar"));
    EXPECT_EQ(base32_decode("MZXW6==="), std::optional<std::string>("foo"));
    for (const std::string_view bad : {"MZXW1", "MZ-XW", "M", "MZ", "MZXW7"}) {
        EXPECT_FALSE(base32_decode(bad)) << bad;
    }
}

TEST(FactorSecret, OpensOnlyUnderTheSameServerSecretAndUnaltered) {
    const auto sealed = seal_factor_secret(kRfcSecret, "server-secret-one");
    EXPECT_EQ(sealed.find(kRfcSecret), std::string::npos);
    EXPECT_NE(sealed, seal_factor_secret(kRfcSecret, "server-secret-one")) << "every seal takes a fresh nonce";
    auto opened = open_factor_secret(sealed, "server-secret-one");
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(*opened, kRfcSecret);

    EXPECT_FALSE(open_factor_secret(sealed, "server-secret-two").ok());
    std::string altered = sealed;
    altered.back() = altered.back() == 'A' ? 'B' : 'A';
    EXPECT_FALSE(open_factor_secret(altered, "server-secret-one").ok());
    EXPECT_FALSE(open_factor_secret("JBSWY3DPEHPK3PXP", "server-secret-one").ok()) << "a bare secret is not accepted";
}

TEST(QrSvg, DrawsASquareCodeWithItsQuietZone) {
    auto svg = qr_code_svg("otpauth://totp/Velmora:ana%40example.org?secret=JBSWY3DPEHPK3PXP&issuer=Velmora");
    ASSERT_TRUE(svg.ok()) << svg.error();
    std::smatch size;
    ASSERT_TRUE(std::regex_search(*svg, size, std::regex(R"(viewBox="0 0 (\d+) \1")")));
    // Versions have 17 + 4v modules a side; four blank modules surround them.
    const int modules = std::stoi(size[1]) - 8;
    EXPECT_EQ((modules - 17) % 4, 0);
    EXPECT_GE(modules, 21);
    // The finder pattern's dark corner sits just inside the quiet zone.
    EXPECT_NE(svg->find("M4 4h1v1h-1z"), std::string::npos);
    EXPECT_TRUE(svg->starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_EQ(svg->find('#'), std::string::npos) << "a bare '#' would end a data: URI early";

    EXPECT_FALSE(qr_code_svg(std::string(8000, 'x')).ok());
}

TEST(FactorPaths, OnlyCanonicalUuidsReachTheDatabase) {
    EXPECT_TRUE(is_uuid_text("7f1c0f5e-0000-4000-8000-00000000000a"));
    for (const std::string_view bad : {"", "7f1c0f5e00004000800000000000000a", "7f1c0f5e-0000-4000-8000-00000000000",
                                       "7f1c0f5e-0000-4000-8000-00000000000g", "7f1c0f5e-0000-4000-8000-00000000000a/"}) {
        EXPECT_FALSE(is_uuid_text(bad)) << bad;
    }
}

}  // namespace
}  // namespace velmora::server::auth
