#pragma once
// Installing a verified release for the way the running executable was packaged, and the
// executable to start afterwards. Only bytes that passed signature verification reach here.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/result.hpp"

namespace velmora::update {

struct InstallPlan {
    enum class Kind { ReplaceAppImage, SystemPackage };
    Kind kind;
    std::string bundle_type;
    // For an AppImage the file to replace; for a package the installed executable. Either way
    // the program to start after the installation.
    std::string executable;
};

// Chooses how to install. appimage_env is $APPIMAGE (the AppImage file itself: the running
// executable's own path points into its read-only mount); current_executable is the path this
// process was started from.
Result<InstallPlan> plan_install(std::string_view bundle_type,
                                 std::optional<std::string> appimage_env,
                                 std::string current_executable);

// Replaces target with bytes through a temporary file in the same folder and a rename, so the
// file is either the old or the new one, never half written; the old file's mode is kept.
Result<void> replace_file_atomically(const std::string& target,
                                     std::span<const std::uint8_t> bytes);

// The command that installs a package file with administrator rights.
std::vector<std::string> package_install_command(std::string_view bundle_type,
                                                 const std::string& package_path);

// The command that prints a package file's version.
std::vector<std::string> package_version_command(std::string_view bundle_type,
                                                 const std::string& package_path);

// Writes the package into a fresh folder only this user can enter, so that nobody can swap the
// verified file before the installer reads it; checks that the package is the offered version,
// runs the installer and removes the folder.
Result<void> install_package(std::string_view bundle_type, std::span<const std::uint8_t> bytes,
                             const std::string& offered_version);

// Carries out the plan for the release of offered_version.
Result<void> install(const InstallPlan& plan, std::span<const std::uint8_t> bytes,
                     const std::string& offered_version);

}  // namespace velmora::update
