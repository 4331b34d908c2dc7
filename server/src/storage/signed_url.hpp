#pragma once
// Signed download links: an HS256 token over {url: "<bucket>/<name>", iat, exp}, signed with a
// key derived from the server's secret for this purpose alone, so a link token can never pass
// as an access token (nor the other way round).

#include <cstdint>
#include <string>

#include "velmora/result.hpp"

namespace velmora::server::storage {

class UrlSigner {
public:
    explicit UrlSigner(const std::string& server_secret);

    std::string sign(const std::string& bucket, const std::string& name, std::int64_t now, std::int64_t expires_in) const;
    // Checks the signature, the expiry and that the token was made for this object.
    Result<void, std::string> verify(const std::string& token, const std::string& bucket, const std::string& name,
                                     std::int64_t now) const;

private:
    std::string key_;
};

}  // namespace velmora::server::storage
