/*
 * Recognises links to the app's own pages, given singly or among command-line arguments.
 */
#include "lib/app_link.hpp"

#include <glib.h>

#include "lib/app_config.hpp"
#include "lib/url.hpp"

namespace velmora::app_link {

std::optional<std::string> page_link(std::string_view text) {
    auto parsed = url::parse_absolute(text);
    if (!parsed || parsed->scheme != config::kBundleScheme || parsed->host != "localhost") return std::nullopt;
    g_autoptr(GUri) uri = g_uri_parse(parsed->text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    // GLib reports -1 when no port is written, so even an explicit port 80 is refused.
    if (!uri || g_uri_get_port(uri) != -1 || g_uri_get_userinfo(uri)) return std::nullopt;
    return parsed->text;
}

std::optional<std::string> from_arguments(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Arguments that are no such link are skipped and do not end the search.
        if (auto link = page_link(args[i])) return link;
    }
    return std::nullopt;
}

}  // namespace velmora::app_link
