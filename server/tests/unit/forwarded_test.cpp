#include <gtest/gtest.h>

#include "http/forwarded.hpp"

using velmora::server::client_address_behind;

TEST(ForwardedFor, OnlyTrustedProxiesNameTheClient) {
    const std::vector<std::string> proxies = {"127.0.0.1", "10.0.0.5"};
    const struct {
        const char* peer;
        const char* header;
        const char* client;
    } cases[] = {
        {"127.0.0.1", "203.0.113.7", "203.0.113.7"},
        {"127.0.0.1", "", "127.0.0.1"},
        {"198.51.100.2", "203.0.113.7", "198.51.100.2"},              // not a proxy: its claim is ignored
        {"127.0.0.1", "6.6.6.6, 203.0.113.7", "203.0.113.7"},         // the left entry was the client's own
        {"127.0.0.1", "203.0.113.7, 10.0.0.5", "203.0.113.7"},        // two proxies in a row
        {"127.0.0.1", "203.0.113.7,2001:db8::1", "2001:db8::1"},
        {"127.0.0.1", "6.6.6.6, not-an-address", "127.0.0.1"},        // garbage stops the walk
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client_address_behind(c.peer, c.header, proxies), c.client) << c.peer << " / " << c.header;
    }
    EXPECT_EQ(client_address_behind("127.0.0.1", "203.0.113.7", {}), "127.0.0.1") << "no proxies configured";
}
