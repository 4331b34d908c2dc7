#pragma once
// The updater's settings: compiled in at build time. Test builds also honour a few environment
// variables so the integration tests can point the updater at their own HTTPS server, key and
// AppImage file; release builds ignore them.

#include <optional>
#include <string>

namespace velmora::app {

struct UpdaterSettings {
    std::string endpoint;     // empty: no update check
    std::string public_key;   // base64 of the minisign public-key file
    std::string bundle_type;  // "appimage", "deb", "rpm" or "unknown"
    std::string current_version;
    // Test builds only: a CA file trusted in addition to the system's, so a test server's
    // certificate verifies. Certificate verification itself is never switched off.
    std::optional<std::string> extra_ca_file;
    // Test builds only: the answer the update prompt gives by itself ("update now" or "later").
    std::optional<std::string> scripted_answer;
};

UpdaterSettings updater_settings();

}  // namespace velmora::app
