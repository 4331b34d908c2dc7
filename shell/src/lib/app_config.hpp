#pragma once
// The shell's compiled-in configuration. Everything here is fixed when the executable is built;
// the values that differ between local and release builds come from generated/build_settings.hpp.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "lib/semver.hpp"
#include "velmora/result.hpp"

namespace velmora::config {

inline constexpr std::string_view kProductName = "Velmora";
inline constexpr std::string_view kIdentifier = "com.velmora.desktop";
inline constexpr std::string_view kPackageDescription = "Velmora desktop app";
inline constexpr std::string_view kExecutableName = "velmora-desktop";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Velmora";
// The target of every line the shell itself logs.
inline constexpr std::string_view kLogTarget = "velmora_desktop_lib";
inline constexpr std::array<std::string_view, 5> kBundleIcons = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};

// The custom URI scheme that serves the compiled-in bundle, and the main window's start page on it.
inline constexpr std::string_view kBundleScheme = "velmora";
// The root of the scheme resolves to "/index.html"; starting there rather than at
// "/index.html" itself gives the client's router the route "/" it shows the entry screen for.
inline constexpr std::string_view kEntryUrl = "velmora://localhost/";

inline constexpr int kMainWindowWidth = 1240;
inline constexpr int kMainWindowHeight = 820;
inline constexpr int kMainWindowMinWidth = 420;
inline constexpr int kMainWindowMinHeight = 600;
inline constexpr unsigned kFallbackShowSeconds = 3;

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

struct StaticConfig {
    std::string product_name;
    semver::Version version;
    std::string identifier;
    std::string development_url;
    // The server used when neither IT nor the person chose one; empty when the build has none.
    std::string default_server;
    // Directives that never receive the per-page script hashes and nonces: adding any to
    // style-src would switch off its 'unsafe-inline', which the client's UI toolkit relies on.
    std::vector<std::string> csp_exempt_directives;
};

// Builds the configuration; fails only if the compiled-in version is not a semantic version.
Result<StaticConfig> materialise();

// The D-Bus object path for an identifier: "/" then the identifier with "." as "/" and "-" as "_".
std::string dbus_object_path(std::string_view identifier);

}  // namespace velmora::config
