/*
 * Assembles the configuration from compiled-in constants and generated build settings, and
 * converts identifiers to D-Bus paths.
 */
#include "lib/app_config.hpp"

#include "build_settings.hpp"
#include "lib/package_stamp.hpp"

namespace velmora::config {

Result<StaticConfig> materialise() {
    auto version = semver::parse(package::current().version);
    if (!version) return fail("the compiled-in version is invalid: " + version.error());
    StaticConfig config;
    config.product_name = std::string(kProductName);
    config.version = std::move(version.value());
    config.identifier = std::string(kIdentifier);
    config.development_url = build::kDevelopmentUrl;
    config.default_server = build::kDefaultServer;
    config.csp_exempt_directives = {"style-src"};
    return config;
}

// "com.my-app" becomes "/com/my_app": D-Bus allows only letters, digits and underscores between
// slashes. Other characters pass through unchanged, so the identifier must not contain further
// punctuation.
std::string dbus_object_path(std::string_view identifier) {
    std::string path = "/";
    for (char c : identifier) {
        if (c == '.')
            path += '/';
        else if (c == '-')
            path += '_';
        else
            path += c;
    }
    return path;
}

}  // namespace velmora::config
