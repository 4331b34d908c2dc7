#include "http/forwarded.hpp"

#include <algorithm>

#include <boost/asio/ip/address.hpp>

namespace velmora::server {
namespace {

bool trusted(const std::string& address, const std::vector<std::string>& proxies) {
    return std::find(proxies.begin(), proxies.end(), address) != proxies.end();
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string client_address_behind(const std::string& peer, std::string_view forwarded_for,
                                  const std::vector<std::string>& trusted_proxies) {
    std::string client = peer;
    // From the right: each hop a trusted proxy made names the one before it.
    while (trusted(client, trusted_proxies) && !forwarded_for.empty()) {
        const auto comma = forwarded_for.rfind(',');
        const auto entry = trimmed(comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1));
        forwarded_for = comma == std::string_view::npos ? std::string_view() : forwarded_for.substr(0, comma);
        boost::system::error_code invalid;
        const auto address = boost::asio::ip::make_address(std::string(entry), invalid);
        if (invalid) break;  // not an address: keep the last one known to be true
        client = address.to_string();
    }
    return client;
}

}  // namespace velmora::server
