/*
 * Decides whether an address may load in the page, is handed to the desktop or is refused. Text is
 * parsed first, and what does not parse is cancelled. The parsed form is tested for the shell's
 * own schemes and local hosts, and only then for the schemes that may go to the desktop.
 */
#include "lib/navigation.hpp"

#include <array>
#include <string>

#include "lib/app_config.hpp"

namespace velmora::navigation {
namespace {

bool is_local_host(const std::string& host) {
    static const std::string bundle_host = std::string(config::kBundleScheme) + ".localhost";
    return host == "localhost" || host == "127.0.0.1" || host == "ipc.localhost" ||
           host == bundle_host;
}

bool goes_to_desktop(const url::ParsedUrl& url) {
    return url.scheme == "https" || url.scheme == "mailto";
}

}  // namespace

bool is_internal(const url::ParsedUrl& url) {
    static constexpr std::array<std::string_view, 5> kOwnSchemes = {"ipc", "data", "blob", "about",
                                                                    "asset"};
    for (auto scheme : kOwnSchemes) {
        if (url.scheme == scheme) return true;
    }
    if (url.scheme == config::kBundleScheme) return true;
    // http and https count as internal only with a local host, whereas the schemes above are
    // accepted whatever follows them.
    if (url.scheme == "http" || url.scheme == "https") {
        return url.host.has_value() && is_local_host(*url.host);
    }
    return false;
}

bool is_internal(std::string_view text) {
    auto parsed = url::parse_absolute(text);
    return parsed.ok() && is_internal(*parsed);
}

Decision decide(std::string_view text) {
    auto parsed = url::parse_absolute(text);
    if (!parsed.ok()) return Decision::Cancel;
    // This test must come first, because an https address on localhost would also pass
    // goes_to_desktop and leave the page. Other https addresses open externally, and plain http to
    // another host is cancelled.
    if (is_internal(*parsed)) return Decision::Allow;
    return goes_to_desktop(*parsed) ? Decision::OpenExternally : Decision::Cancel;
}

Decision decide_new_window(std::string_view text) {
    auto parsed = url::parse_absolute(text);
    // Unlike in decide, internal addresses are cancelled, so a new window never gets Allow.
    if (!parsed.ok() || is_internal(*parsed)) return Decision::Cancel;
    return goes_to_desktop(*parsed) ? Decision::OpenExternally : Decision::Cancel;
}

}  // namespace velmora::navigation
