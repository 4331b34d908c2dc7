#include "lib/navigation.hpp"

#include <gtest/gtest.h>

namespace velmora::navigation {
namespace {

struct Case {
    const char* url;
    Decision decision;
};

TEST(Navigation, DecidesByOwnOriginsAndDesktopSchemes) {
    const Case cases[] = {
        // The application's own schemes and local hosts stay in the web view, any port.
        {"velmora://localhost/index.html", Decision::Allow},
        {"http://velmora.localhost/students/7", Decision::Allow},
        {"http://localhost:8081/", Decision::Allow},
        {"https://127.0.0.1:54321/auth", Decision::Allow},
        {"http://ipc.localhost/cmd", Decision::Allow},
        {"ipc://localhost/notify", Decision::Allow},
        {"about:blank", Decision::Allow},
        {"data:text/plain,hello", Decision::Allow},
        {"blob:velmora://localhost/1234", Decision::Allow},
        {"asset://localhost/icon.png", Decision::Allow},
        {"HTTP://LOCALHOST/", Decision::Allow},
        // External https and mailto go to the desktop's default handler.
        {"https://example.com/terms", Decision::OpenExternally},
        {"mailto:team@example.com", Decision::OpenExternally},
        // Hosts that merely start like a local one are other hosts.
        {"https://localhost.example.com/", Decision::OpenExternally},
        {"https://velmora.localhost.evil.com/", Decision::OpenExternally},
        // Everything else is refused without a word.
        {"http://example.com/", Decision::Cancel},
        {"file:///etc/passwd", Decision::Cancel},
        {"tel:+15551234", Decision::Cancel},
        {"ftp://example.com/", Decision::Cancel},
        {"/students/7", Decision::Cancel},
        {"", Decision::Cancel},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decide(c.url), c.decision) << c.url;
        EXPECT_EQ(is_internal(std::string_view(c.url)), c.decision == Decision::Allow) << c.url;
    }
}

TEST(Navigation, NewWindowRequestsNeverOpenInsideTheApplication) {
    EXPECT_EQ(decide_new_window("https://example.com/"), Decision::OpenExternally);
    EXPECT_EQ(decide_new_window("mailto:a@example.com"), Decision::OpenExternally);
    EXPECT_EQ(decide_new_window("velmora://localhost/index.html"), Decision::Cancel);
    EXPECT_EQ(decide_new_window("http://example.com/"), Decision::Cancel);
    EXPECT_EQ(decide_new_window("tel:+15551234"), Decision::Cancel);
}

}  // namespace
}  // namespace velmora::navigation
