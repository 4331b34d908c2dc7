/*
 * Checks how flags, environment variables and a JSON settings file combine into the command and
 * settings the server starts with. The tests hand a list of arguments to the command line parser
 * and look either at the resulting settings or at the refusal, which is plain text. Most of them
 * go through a helper that supplies an empty environment; the payments test brings its own look-up
 * over a map, which has to be filled before each parse. The settings file test writes a real file
 * in the temporary directory and removes it at the end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/settings.hpp"

using namespace velmora::server::app;

namespace {

// Finds no variable whatever the name, so settings on the machine that runs the tests cannot
// change a result.
std::optional<std::string> no_environment(const char*) { return std::nullopt; }

// The list starts with the command or the first flag; there is no program name in front, as there
// would be in argv.
velmora::Result<Command, std::string> parse(std::vector<std::string> arguments) {
    return parse_command_line(arguments, no_environment);
}

}  // namespace

TEST(ServerSettings, ThePublicAddressIsTheBaseOfTheServersOwnLinks) {
    // The trailing slash is dropped, so a path can be appended without doubling it. With nothing
    // else given, the client's address and the site's address both take this value.
    auto behind_proxy = parse({"serve", "--public-url", "https://velmora.district.example/"});
    ASSERT_TRUE(behind_proxy.ok()) << behind_proxy.error();
    EXPECT_EQ(*behind_proxy->settings.public_url, "https://velmora.district.example");
    EXPECT_EQ(behind_proxy->settings.hosted_client_url, "https://velmora.district.example");
    EXPECT_EQ(behind_proxy->settings.site_url, "https://velmora.district.example");

    // An explicit client address wins over the one derived from the public address. The command
    // word is left out here, and the flags are still accepted.
    auto client_elsewhere = parse({"--public-url", "https://api.district.example", "--hosted-client-url",
                                   "https://app.district.example"});
    ASSERT_TRUE(client_elsewhere.ok());
    EXPECT_EQ(client_elsewhere->settings.hosted_client_url, "https://app.district.example");

    auto plain = parse({});
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain->settings.public_url.has_value());
    EXPECT_EQ(plain->settings.hosted_client_url, VELMORA_DEFAULT_HOSTED_CLIENT_URL);

    // In order: no scheme, a scheme other than http or https, no host, a query string, and a space
    // in the host.
    for (const char* bad : {"velmora.district.example", "ftp://x.example", "https://", "https://a.example/?x=1",
                            "https://a b.example"}) {
        EXPECT_FALSE(parse({"--public-url", bad}).ok()) << bad;
    }
}

TEST(ServerSettings, ProxiesAndSharedStorage) {
    // The list is split at commas, spaces are trimmed and empty entries dropped, so the two
    // trailing commas add nothing and two addresses remain.
    auto parsed = parse({"--trusted-proxies", "10.0.0.5, 10.0.0.6,,", "--storage-dir", "/srv/velmora-files"});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->settings.trusted_proxies, (std::vector<std::string>{"10.0.0.5", "10.0.0.6"}));
    EXPECT_EQ(*parsed->settings.storage_dir, "/srv/velmora-files");
}

TEST(ServerSettings, ASettingsFileIsOverriddenByFlags) {
    const auto file = std::filesystem::temp_directory_path() / "velmora-settings-test.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // parser opens the file. Opening it again truncates it, so no earlier content remains.
    const auto write = [&](const char* text) { std::ofstream(file) << text; };
    write(R"({"port": 8080, "listen-address": "0.0.0.0", "public-url": "https://velmora.example", "data-dir": "/var/lib/velmora/server"})");
    // The file says port 8080 and the flag 9090, so the flag wins. The settings without a flag
    // keep the values from the file.
    auto parsed = parse({"serve", "--config", file.string(), "--port", "9090"});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->settings.port, 9090);
    EXPECT_EQ(parsed->settings.listen_address, "0.0.0.0");
    EXPECT_EQ(*parsed->settings.public_url, "https://velmora.example");
    EXPECT_EQ(parsed->settings.data_dir, "/var/lib/velmora/server");

    // A secret in the file and an unknown key are both refused instead of skipped, so a misspelt
    // setting stops the start. The others are a port that is not a number, JSON that is not an
    // object, and JSON that is cut off.
    for (const char* bad : {R"({"jwt-secret": "x"})", R"({"colour": "blue"})", R"({"port": "eighty"})", "[1]", "{"}) {
        write(bad);
        EXPECT_FALSE(parse({"--config", file.string()}).ok()) << bad;
    }
    // A file that was asked for but cannot be read is an error; falling back to defaults would
    // start the server with the wrong settings.
    EXPECT_FALSE(parse({"--config", "/nonexistent/velmora.json"}).ok());
    std::filesystem::remove(file);
}

TEST(ServerSettings, BackupAndRestoreNameTheirFolder) {
    auto backup = parse({"backup", "/srv/backups/monday", "--data-dir", "/var/lib/velmora/server"});
    ASSERT_TRUE(backup.ok()) << backup.error();
    EXPECT_EQ(backup->kind, Command::Kind::Backup);
    EXPECT_EQ(backup->backup_folder, "/srv/backups/monday");
    EXPECT_FALSE(parse({"restore"}).ok());
    // A flag that follows the command is not mistaken for the folder, so the folder still counts
    // as missing.
    EXPECT_FALSE(parse({"restore", "--data-dir", "/x"}).ok());
}

TEST(ServerSettings, PaymentsAreOffUnlessTestIsAskedForOrAProviderIsConfiguredInFull) {
    // Static so that the look-up below can use it without capturing anything. Each case replaces
    // the whole map, so no variable is left over from the case before.
    static std::map<std::string, std::string> environment;
    const auto lookup = [](const char* name) -> std::optional<std::string> {
        auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    };
    const std::map<std::string, std::string> provider = {{"VELMORA_PAYMENTS_SECRET_KEY", "sk_x"},
                                                         {"VELMORA_PAYMENTS_WEBHOOK_SECRET", "whsec_x"},
                                                         {"VELMORA_PAYMENTS_API_URL", "https://pay.example/"}};
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> env;
        std::optional<PaymentsMode> mode;  // none: the start stops
        // Text that must occur in the error, such as the name of the missing variable, so the
        // operator learns what to correct.
        std::string refusal;
    };
    // Copies the full provider configuration and removes one variable, leaving the shared original
    // intact for the next case.
    auto without = [&](const char* name) {
        auto partial = provider;
        partial.erase(name);
        return partial;
    };
    // A complete provider turns payments live without a flag, and an explicit off overrides it. A
    // partial one stops the start instead of quietly leaving payments off, and asking for test
    // while a provider is configured is refused as a contradiction.
    const std::vector<Case> cases = {
        {{}, {}, PaymentsMode::Off, ""},
        {{"--payments", "test"}, {}, PaymentsMode::Test, ""},
        {{}, {{"VELMORA_PAYMENTS", "test"}}, PaymentsMode::Test, ""},
        {{}, provider, PaymentsMode::Live, ""},
        {{"--payments", "off"}, provider, PaymentsMode::Off, ""},
        {{}, without("VELMORA_PAYMENTS_WEBHOOK_SECRET"), std::nullopt, "VELMORA_PAYMENTS_WEBHOOK_SECRET"},
        {{}, without("VELMORA_PAYMENTS_SECRET_KEY"), std::nullopt, "VELMORA_PAYMENTS_SECRET_KEY"},
        {{"--payments", "live"}, without("VELMORA_PAYMENTS_API_URL"), std::nullopt, "VELMORA_PAYMENTS_API_URL"},
        {{"--payments", "test"}, provider, std::nullopt, "--payments test"},
        {{"--payments", "sometimes"}, {}, std::nullopt, "off, test or live"},
    };
    for (const auto& c : cases) {
        environment = c.env;
        std::vector<std::string> arguments = {"serve"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto parsed = parse_command_line(arguments, lookup);
        if (c.mode) {
            ASSERT_TRUE(parsed.ok()) << parsed.error();
            EXPECT_EQ(parsed->settings.payments_mode, *c.mode) << payments_mode_name(*c.mode);
        } else {
            ASSERT_FALSE(parsed.ok()) << c.refusal;
            EXPECT_NE(parsed.error().find(c.refusal), std::string::npos) << parsed.error();
        }
    }
    environment = provider;
    // The provider's address was given with a trailing slash and is stored without one, like the
    // public address.
    auto live = parse_command_line({"serve"}, lookup);
    ASSERT_TRUE(live.ok());
    EXPECT_EQ(live->settings.payments_api_url, "https://pay.example");
    EXPECT_STREQ(payments_mode_name(PaymentsMode::Live), "live");
    // Other commands never stop on payment settings: an operator can still name moderators.
    environment = without("VELMORA_PAYMENTS_SECRET_KEY");
    EXPECT_TRUE(parse_command_line({"grant-moderator", "a@b.example"}, lookup).ok());
}
