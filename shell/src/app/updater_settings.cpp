/*
 * Fills the settings from the build constants and the package stamp, then, in test builds, lets
 * environment variables replace or add values.
 */
#include "app/updater_settings.hpp"

#include <glib.h>

#include "build_settings.hpp"
#include "lib/package_stamp.hpp"

namespace velmora::app {
namespace {

#ifdef VELMORA_TEST_BUILD
// A variable that is set but empty still replaces the value, so an empty endpoint variable leaves
// no endpoint to ask.
void override_from_environment(std::string& value, const char* variable) {
    if (const char* set = g_getenv(variable)) value = set;
}
// Here an empty variable counts as unset, so the optional settings filled this way never hold an
// empty string.
std::optional<std::string> from_environment(const char* variable) {
    const char* set = g_getenv(variable);
    return set && *set ? std::optional<std::string>(set) : std::nullopt;
}
#endif

}  // namespace

UpdaterSettings updater_settings() {
    UpdaterSettings settings;
    settings.endpoint = build::kUpdateEndpoint;
    settings.public_key = build::kUpdatePublicKey;
    const package::Stamp& stamp = package::current();
    // A stamp without a bundle type is reported as "unknown".
    settings.bundle_type = stamp.bundle_type.empty() ? "unknown" : stamp.bundle_type;
    settings.current_version = stamp.version;
#ifdef VELMORA_TEST_BUILD
    override_from_environment(settings.endpoint, "VELMORA_TEST_UPDATE_ENDPOINT");
    override_from_environment(settings.public_key, "VELMORA_TEST_UPDATE_PUBLIC_KEY");
    override_from_environment(settings.bundle_type, "VELMORA_TEST_BUNDLE_TYPE");
    settings.extra_ca_file = from_environment("VELMORA_TEST_UPDATE_CA_FILE");
    settings.scripted_answer = from_environment("VELMORA_TEST_UPDATE_ANSWER");
#endif
    return settings;
}

}  // namespace velmora::app
