/*
 * Turns the server's secret into a separate signing key and uses it to issue and check link
 * tokens. The constructor derives the key once; sign and verify share it, so a token verifies only
 * under the same server secret.
 */
#include "storage/signed_url.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

#include "auth/jwt.hpp"

namespace velmora::server::storage {

UrlSigner::UrlSigner(const std::string& server_secret) {
    // This text is the HMAC message and the server secret is the HMAC key. Changing either one
    // gives another key and voids the links already handed out.
    static constexpr std::string_view kPurpose = "velmora storage signed URL";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), server_secret.data(), static_cast<int>(server_secret.size()),
         reinterpret_cast<const unsigned char*>(kPurpose.data()), kPurpose.size(), digest, &length);
    // The digest is 32 raw bytes that may include zero, so the length is passed instead of relying
    // on a terminator.
    key_.assign(reinterpret_cast<const char*>(digest), length);
}

std::string UrlSigner::sign(const std::string& bucket, const std::string& name, std::int64_t now,
                            std::int64_t expires_in) const {
    // With bucket "photos", name "a/b.jpg", now 1000 and expires_in 60, the token holds url
    // "photos/a/b.jpg", iat 1000 and exp 1060.
    return auth::sign_jwt({{"url", bucket + "/" + name}, {"iat", now}, {"exp", now + expires_in}}, key_);
}

Result<void, std::string> UrlSigner::verify(const std::string& token, const std::string& bucket,
                                            const std::string& name, std::int64_t now) const {
    auto claims = auth::verify_jwt(token, key_, now);
    if (!claims) return fail(claims.error());
    // The presence test comes first, and a url claim that is not text compares unequal, so both
    // cases end in the same refusal.
    if (!claims->contains("url") || (*claims)["url"] != bucket + "/" + name) {
        return fail(std::string("the token was made for another object"));
    }
    return {};
}

}  // namespace velmora::server::storage
