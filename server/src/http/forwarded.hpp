#pragma once
// The client's address behind reverse proxies. A request that comes from a trusted proxy carries
// the client's address as the last entry its proxy added to X-Forwarded-For; entries further to
// the left were written by whoever sent the request and prove nothing. Requests from any other
// peer keep the peer's own address, whatever they claim.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

std::string client_address_behind(const std::string& peer, std::string_view forwarded_for,
                                  const std::vector<std::string>& trusted_proxies);

}  // namespace velmora::server
