/*
 * Covers the settings fixed at build time and the content security policy built from them. A base
 * policy is written as text, then completed for a page with script hashes and nonces; ShellScripts
 * supplies those nonces, fresh for each page. Policies are compared as exact strings or directive
 * by directive, so order matters as well as content.
 */
#include <gtest/gtest.h>

#include <set>

#include "build_settings.hpp"
#include "lib/app_config.hpp"
#include "lib/csp.hpp"
#include "lib/shell_scripts.hpp"

namespace csp = velmora::csp;
namespace config = velmora::config;

TEST(StaticConfig, MaterialisesVersionAndPolicy) {
    auto c = config::materialise();
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(c->version.to_string(), "0.1.11");
    EXPECT_EQ(c->product_name, "Velmora");
    EXPECT_EQ(c->default_server, velmora::build::kDefaultServer);
    EXPECT_EQ(c->csp_exempt_directives, std::vector<std::string>{"style-src"});
}

// D-Bus allows just letters, digits and underscores between the slashes of an object path, so a
// dash has to become an underscore while a dot starts a new element.
TEST(StaticConfig, DbusObjectPathReplacesDotsAndDashes) {
    EXPECT_EQ(config::dbus_object_path(config::kIdentifier), "/com/velmora/desktop");
    EXPECT_EQ(config::dbus_object_path("org.example-app.x"), "/org/example_app/x");
}

TEST(ContentSecurityPolicy, BasePolicyHasNineDirectivesInOrder) {
    const std::string policy =
        csp::base_policy("https://*.backend.example", "wss://*.backend.example").to_string();
    EXPECT_EQ(policy,
              "default-src 'self' ipc: http://ipc.localhost; "
              "img-src 'self' data: blob: https://*.backend.example; "
              "style-src 'self' 'unsafe-inline'; "
              "script-src 'self'; "
              "font-src 'self' data:; "
              "connect-src 'self' ipc: http://ipc.localhost https://*.backend.example "
              "wss://*.backend.example; "
              "object-src 'none'; "
              "base-uri 'self'; "
              "form-action 'self'");
    // With the hosted service's wildcard patterns the deployed policy is 314 characters long.
    EXPECT_EQ(csp::base_policy("https://*.supabase.co", "wss://*.supabase.co").to_string().size(),
              314u);
}

TEST(ContentSecurityPolicy, PageCompletionExtendsOnlyScriptSrc) {
    const std::string base = csp::base_policy("https://h", "wss://h").to_string();
    const std::vector<std::string> hashes = {"'sha256-AAAA'", "'sha256-BBBB'"};
    const std::vector<std::string> nonces = {"'nonce-CCCC'"};
    // The completed policy is text and is parsed again, so the comparison below works on
    // directives and does not depend on spacing.
    const csp::Policy page =
        csp::parse(csp::complete_for_page(base, hashes, nonces, {"style-src"}));
    const csp::Policy original = csp::parse(base);

    // This must be an ASSERT: the loop indexes nine directives in both policies, and a shorter
    // list would be read past its end.
    ASSERT_EQ(page.directives().size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        const auto& d = page.directives()[i];
        EXPECT_EQ(d.name, original.directives()[i].name);
        if (d.name == "script-src")
            EXPECT_EQ(d.sources, (std::vector<std::string>{"'self'", "'sha256-AAAA'",
                                                           "'sha256-BBBB'", "'nonce-CCCC'"}));
        else
            EXPECT_EQ(d.sources, original.directives()[i].sources) << d.name;
    }
    // An exempt script-src would be left alone too: the exemption list is honoured for any name.
    EXPECT_EQ(csp::complete_for_page(base, hashes, nonces, {"script-src"}), base);
}

TEST(ShellScripts, EachPageGetsFreshNoncesForEveryRegisteredScript) {
    velmora::ShellScripts registry;
    EXPECT_TRUE(registry.issue_page_nonces().empty());
    registry.register_script("bridge");
    registry.register_script("startup");
    // Registering a name twice must not add a second entry: the pages below still get two sources,
    // in the order of first registration.
    registry.register_script("bridge");
    // Registration alone creates no nonce; one exists once issue_page_nonces has run.
    EXPECT_FALSE(registry.current_nonce("bridge"));

    std::set<std::string> seen;
    for (int page = 0; page < 3; ++page) {
        auto sources = registry.issue_page_nonces();
        ASSERT_EQ(sources.size(), 2u);
        // current_nonce returns the bare value, while the issued source adds the quotes and the
        // `nonce-` prefix that the policy syntax needs.
        EXPECT_EQ(sources[0], "'nonce-" + *registry.current_nonce("bridge") + "'");
        EXPECT_EQ(sources[1], "'nonce-" + *registry.current_nonce("startup") + "'");
        seen.insert(sources.begin(), sources.end());
    }
    // Three pages with two scripts give six values. The set merges duplicates, so a nonce reused
    // across pages or scripts would lower the count.
    EXPECT_EQ(seen.size(), 6u) << "nonces must never repeat";
    EXPECT_FALSE(registry.current_nonce("unknown"));
}
