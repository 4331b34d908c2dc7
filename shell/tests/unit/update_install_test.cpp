#include "lib/update_install.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora::update {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(UpdateInstall, ChoosesHowToInstallByBundleType) {
    auto appimage = plan_install("appimage", "/home/a/Velmora.AppImage", "/tmp/.mount_x/velmora");
    ASSERT_TRUE(appimage.ok()) << appimage.error();
    EXPECT_EQ(appimage->kind, InstallPlan::Kind::ReplaceAppImage);
    EXPECT_EQ(appimage->executable, "/home/a/Velmora.AppImage");

    auto deb = plan_install("deb", std::nullopt, "/usr/bin/velmora-desktop");
    ASSERT_TRUE(deb.ok());
    EXPECT_EQ(deb->kind, InstallPlan::Kind::SystemPackage);
    EXPECT_EQ(deb->executable, "/usr/bin/velmora-desktop");
    EXPECT_EQ(
        package_install_command("deb", "/tmp/x/u.deb"),
        (std::vector<std::string>{"pkexec", "dpkg", "--refuse-downgrade", "-i", "/tmp/x/u.deb"}));
    EXPECT_EQ(package_install_command("rpm", "/tmp/x/u.rpm"),
              (std::vector<std::string>{"pkexec", "rpm", "-U", "/tmp/x/u.rpm"}));

    const std::pair<const char*, std::optional<std::string>> refused[] = {
        {"appimage", std::nullopt}, {"appimage", ""},      {"appimage", "relative.AppImage"},
        {"unknown", std::nullopt},  {"msi", std::nullopt},
    };
    for (const auto& [type, env] : refused) {
        EXPECT_FALSE(plan_install(type, env, "/usr/bin/velmora-desktop").ok()) << type;
    }
}

TEST(UpdateInstall, ReplacesTheFileInPlaceKeepingItsMode) {
    g_autofree char* folder = g_dir_make_tmp("velmora-install-test-XXXXXX", nullptr);
    ASSERT_NE(folder, nullptr);
    const std::filesystem::path target = std::filesystem::path(folder) / "Velmora.AppImage";
    std::ofstream(target) << "old version";
    ASSERT_EQ(::chmod(target.c_str(), 0751), 0);

    ASSERT_TRUE(replace_file_atomically(target, bytes_of("new version")).ok());
    EXPECT_EQ(read(target), "new version");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    // Only the replaced file is left: the temporary one became it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A target that does not exist is an error and creates nothing.
    auto missing = replace_file_atomically(std::string(folder) + "/missing", bytes_of("x"));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    std::filesystem::remove_all(folder);
}

// pkexec needs a polkit agent and a user to answer it, which a test machine lacks, so a
// stand-in on PATH records what it was asked to install and how the file was kept; stand-ins
// for dpkg-deb and rpm tell the version of any package they are shown.
class PackageInstall : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = g_dir_make_tmp("velmora-pkexec-test-XXXXXX", nullptr);
        ASSERT_NE(folder_, nullptr);
        saved_path_ = g_getenv("PATH");
        g_setenv("PATH", (std::string(folder_) + ":" + saved_path_).c_str(), TRUE);
    }
    void TearDown() override {
        g_setenv("PATH", saved_path_.c_str(), TRUE);
        std::filesystem::remove_all(folder_);
        g_free(folder_);
    }
    void install_stand_in(int exit_status, const std::string& package_version = "0.2.0") {
        for (const char* reader : {"dpkg-deb", "rpm"}) {
            const auto path = std::filesystem::path(folder_) / reader;
            std::ofstream(path) << "#!/bin/sh\necho " << package_version << "\n";
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        const auto script = std::filesystem::path(folder_) / "pkexec";
        std::ofstream(script)
            << "#!/bin/sh\n"
            << "echo \"$1 $2 $3 $(stat -c %a \"$(dirname \"$4\")\") $(cat \"$4\")\" > " << record()
            << "\n"
            << "dirname \"$4\" > " << record() << ".folder\n"
            << "exit " << exit_status << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    std::string record() const { return std::string(folder_) + "/record"; }

    char* folder_ = nullptr;
    std::string saved_path_;
};

TEST_F(PackageInstall, InstallsFromAPrivateFolderAndRemovesIt) {
    install_stand_in(0);
    ASSERT_TRUE(install_package("deb", bytes_of("package bytes"), "0.2.0").ok());
    // The installer ran as "pkexec dpkg --refuse-downgrade -i FILE" on the verified bytes in a
    // 0700 folder.
    EXPECT_EQ(read(record()), "dpkg --refuse-downgrade -i 700 package bytes\n");
    std::string used_folder = read(record() + ".folder");
    used_folder.pop_back();  // the newline
    EXPECT_FALSE(std::filesystem::exists(used_folder)) << used_folder;
}

TEST_F(PackageInstall, AFailingInstallerIsAnError) {
    install_stand_in(126);  // what pkexec answers when the user dismisses the dialog
    auto installed = install_package("rpm", bytes_of("package bytes"), "0.2.0");
    ASSERT_FALSE(installed.ok());
    EXPECT_TRUE(installed.error().starts_with("the package installer failed: "))
        << installed.error();
}

// An older release is signed too; offered as the new one, it never reaches the installer.
TEST_F(PackageInstall, APackageOfAnotherVersionIsNotInstalled) {
    for (const char* type : {"deb", "rpm"}) {
        install_stand_in(0, "0.1.10");
        auto installed = install_package(type, bytes_of("older package"), "0.2.0");
        ASSERT_FALSE(installed.ok()) << type;
        EXPECT_EQ(installed.error(),
                  "the downloaded package is version 0.1.10, not the offered 0.2.0");
        EXPECT_FALSE(std::filesystem::exists(record())) << type << ": the installer ran";
    }
    EXPECT_EQ(package_version_command("deb", "/tmp/x/u.deb"),
              (std::vector<std::string>{"dpkg-deb", "--field", "/tmp/x/u.deb", "Version"}));
    EXPECT_EQ(
        package_version_command("rpm", "/tmp/x/u.rpm"),
        (std::vector<std::string>{"rpm", "-qp", "--queryformat", "%{VERSION}", "/tmp/x/u.rpm"}));
}

}  // namespace
}  // namespace velmora::update
