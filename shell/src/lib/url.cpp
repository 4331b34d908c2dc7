#include "lib/url.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace velmora::url {
namespace {

std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// ENCODED leaves percent-escapes in the parts as they were written, so rebuilding does not change
// their meaning. Parsing and building must use the same flags.
constexpr GUriFlags kParseFlags =
    static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);

}  // namespace

Result<ParsedUrl> parse_absolute(std::string_view text) {
    const std::string owned(text);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GUri) uri = g_uri_parse(owned.c_str(), kParseFlags, &error);
    if (!uri) return fail(std::string(error->message));

    ParsedUrl parsed;
    parsed.scheme = ascii_lower(g_uri_get_scheme(uri));
    const char* host = g_uri_get_host(uri);
    if (host) parsed.host = ascii_lower(host);
    const bool web_scheme = parsed.scheme == "http" || parsed.scheme == "https";
    // A host is required only for http and https; mailto:a@b has none and passes.
    if (web_scheme && (!parsed.host || parsed.host->empty())) {
        return fail(std::string("empty host"));
    }

    // Rebuild the URL with the lower-cased host so that the text handed on is the canonical one.
    g_autoptr(GUri) normalised =
        g_uri_build(kParseFlags, parsed.scheme.c_str(), g_uri_get_userinfo(uri),
                    parsed.host ? parsed.host->c_str() : nullptr, g_uri_get_port(uri),
                    g_uri_get_path(uri), g_uri_get_query(uri), g_uri_get_fragment(uri));
    g_autofree char* normalised_text = g_uri_to_string(normalised);
    parsed.text = normalised_text;
    return parsed;
}

}  // namespace velmora::url
