#include <gtest/gtest.h>

#include "auth/jwt.hpp"

namespace velmora::server::auth {
namespace {

constexpr std::string_view kSecret = "a-test-secret-of-reasonable-length-0123456789";
constexpr std::int64_t kNow = 1'800'000'000;

nlohmann::json claims_expiring_at(std::int64_t exp) {
    return {{"sub", "7f1c0f5e-0000-4000-8000-000000000001"}, {"role", "authenticated"},
            {"aud", "authenticated"}, {"iat", kNow - 10}, {"exp", exp}};
}

std::string with_header(std::string_view header_json, const nlohmann::json& claims,
                        std::string_view signature) {
    return base64url_encode(header_json) + "." + base64url_encode(claims.dump()) + "." +
           std::string(signature);
}

TEST(AuthJwt, SignedTokenVerifiesAndKeepsItsClaims) {
    auto claims = claims_expiring_at(kNow + 3600);
    claims["user_metadata"] = {{"full_name", "Ana María Ñúñez"}};
    const auto token = sign_jwt(claims, kSecret);
    auto verified = verify_jwt(token, kSecret, kNow);
    ASSERT_TRUE(verified.ok()) << verified.error();
    EXPECT_EQ(*verified, claims);
    EXPECT_EQ(token.find('='), std::string::npos) << "base64url parts carry no padding";
}

TEST(AuthJwt, RejectsBadTokensWithAReason) {
    const auto good = sign_jwt(claims_expiring_at(kNow + 3600), kSecret);
    const auto signature = good.substr(good.rfind('.') + 1);
    auto tampered_claims = claims_expiring_at(kNow + 3600);
    tampered_claims["role"] = "service_role";
    const auto tampered = good.substr(0, good.find('.')) + "." +
                          base64url_encode(tampered_claims.dump()) + "." + signature;
    auto nbf_claims = claims_expiring_at(kNow + 3600);
    nbf_claims["nbf"] = kNow + 60;
    nlohmann::json no_exp = claims_expiring_at(0);
    no_exp.erase("exp");

    const struct {
        const char* name;
        std::string token;
        std::string secret;
        std::string reason;
    } cases[] = {
        {"expired", sign_jwt(claims_expiring_at(kNow), kSecret), std::string(kSecret), "token is expired"},
        {"no expiry", sign_jwt(no_exp, kSecret), std::string(kSecret), "token has no expiry"},
        {"not yet valid", sign_jwt(nbf_claims, kSecret), std::string(kSecret), "token is not valid yet"},
        {"other secret", good, "another-secret", "signature is invalid"},
        {"claims changed after signing", tampered, std::string(kSecret), "signature is invalid"},
        {"alg none, no signature", with_header(R"({"alg":"none","typ":"JWT"})", tampered_claims, ""),
         std::string(kSecret), "signing method is not HS256"},
        {"alg HS512", with_header(R"({"alg":"HS512"})", tampered_claims, signature), std::string(kSecret),
         "signing method is not HS256"},
        {"truncated signature", good.substr(0, good.size() - 4), std::string(kSecret), "signature is invalid"},
        {"two parts", good.substr(0, good.rfind('.')), std::string(kSecret), "token is malformed"},
        {"four parts", good + ".x", std::string(kSecret), "token is malformed"},
        {"empty", "", std::string(kSecret), "token is malformed"},
        {"header not base64", "%%%." + good.substr(good.find('.') + 1), std::string(kSecret),
         "malformed token header"},
        {"header not JSON", with_header("not json", tampered_claims, signature), std::string(kSecret),
         "malformed token header"},
        {"publishable key", "sb_publishable_VelmoraLocalDevelopmentKey00001", std::string(kSecret),
         "token is malformed"},
    };
    for (const auto& c : cases) {
        auto result = verify_jwt(c.token, c.secret, kNow);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), c.reason) << c.name;
    }
}

}  // namespace
}  // namespace velmora::server::auth
