#include <gtest/gtest.h>

#include <fstream>

#include "app/settings.hpp"

using namespace velmora::server::app;

namespace {

std::optional<std::string> no_environment(const char*) { return std::nullopt; }

velmora::Result<Command, std::string> parse(std::vector<std::string> arguments) {
    return parse_command_line(arguments, no_environment);
}

}  // namespace

TEST(ServerSettings, ThePublicAddressIsTheBaseOfTheServersOwnLinks) {
    auto behind_proxy = parse({"serve", "--public-url", "https://velmora.district.example/"});
    ASSERT_TRUE(behind_proxy.ok()) << behind_proxy.error();
    EXPECT_EQ(*behind_proxy->settings.public_url, "https://velmora.district.example");
    EXPECT_EQ(behind_proxy->settings.hosted_client_url, "https://velmora.district.example");
    EXPECT_EQ(behind_proxy->settings.site_url, "https://velmora.district.example");

    auto client_elsewhere = parse({"--public-url", "https://api.district.example", "--hosted-client-url",
                                   "https://app.district.example"});
    ASSERT_TRUE(client_elsewhere.ok());
    EXPECT_EQ(client_elsewhere->settings.hosted_client_url, "https://app.district.example");

    auto plain = parse({});
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain->settings.public_url.has_value());
    EXPECT_EQ(plain->settings.hosted_client_url, VELMORA_DEFAULT_HOSTED_CLIENT_URL);

    for (const char* bad : {"velmora.district.example", "ftp://x.example", "https://", "https://a.example/?x=1",
                            "https://a b.example"}) {
        EXPECT_FALSE(parse({"--public-url", bad}).ok()) << bad;
    }
}

TEST(ServerSettings, ProxiesAndSharedStorage) {
    auto parsed = parse({"--trusted-proxies", "10.0.0.5, 10.0.0.6,,", "--storage-dir", "/srv/velmora-files"});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->settings.trusted_proxies, (std::vector<std::string>{"10.0.0.5", "10.0.0.6"}));
    EXPECT_EQ(*parsed->settings.storage_dir, "/srv/velmora-files");
}

TEST(ServerSettings, ASettingsFileIsOverriddenByFlags) {
    const auto file = std::filesystem::temp_directory_path() / "velmora-settings-test.json";
    const auto write = [&](const char* text) { std::ofstream(file) << text; };
    write(R"({"port": 8080, "listen-address": "0.0.0.0", "public-url": "https://velmora.example", "data-dir": "/var/lib/velmora/server"})");
    auto parsed = parse({"serve", "--config", file.string(), "--port", "9090"});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->settings.port, 9090);
    EXPECT_EQ(parsed->settings.listen_address, "0.0.0.0");
    EXPECT_EQ(*parsed->settings.public_url, "https://velmora.example");
    EXPECT_EQ(parsed->settings.data_dir, "/var/lib/velmora/server");

    for (const char* bad : {R"({"jwt-secret": "x"})", R"({"colour": "blue"})", R"({"port": "eighty"})", "[1]", "{"}) {
        write(bad);
        EXPECT_FALSE(parse({"--config", file.string()}).ok()) << bad;
    }
    EXPECT_FALSE(parse({"--config", "/nonexistent/velmora.json"}).ok());
    std::filesystem::remove(file);
}

TEST(ServerSettings, BackupAndRestoreNameTheirFolder) {
    auto backup = parse({"backup", "/srv/backups/monday", "--data-dir", "/var/lib/velmora/server"});
    ASSERT_TRUE(backup.ok()) << backup.error();
    EXPECT_EQ(backup->kind, Command::Kind::Backup);
    EXPECT_EQ(backup->backup_folder, "/srv/backups/monday");
    EXPECT_FALSE(parse({"restore"}).ok());
    EXPECT_FALSE(parse({"restore", "--data-dir", "/x"}).ok());
}
