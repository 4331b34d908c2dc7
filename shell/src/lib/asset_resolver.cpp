/*
 * Turns the raw path of a request into a lookup key and finds the asset that answers it.
 * request_path() decodes and refuses bad paths; its result is what resolve() expects, since
 * resolve() does no decoding or checking itself.
 */
#include "lib/asset_resolver.hpp"

namespace velmora::assets {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Compares whole segments, so "/a/../b" is caught while "/a..b" is not. The search also covers the
// last segment, which has no slash after it: in "/.." it spans positions 1 to 3.
bool has_dot_dot_segment(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

Result<std::string> request_path(std::string_view raw_path) {
    std::string decoded;
    decoded.reserve(raw_path.size() + 1);
    if (raw_path.empty() || raw_path.front() != '/') decoded += '/';
    for (std::size_t i = 0; i < raw_path.size(); ++i) {
        char c = raw_path[i];
        // Tests the raw character, so an escaped "%3F" stays part of the path as a literal
        // question mark.
        if (c == '?' || c == '#') break;
        if (c != '%') {
            decoded += c;
            continue;
        }
        // Both digits must exist: "%4" at the end is refused, while "%41" gives 4 * 16 + 1 = 65,
        // the letter A.
        int high = i + 2 < raw_path.size() ? hex_value(raw_path[i + 1]) : -1;
        int low = i + 2 < raw_path.size() ? hex_value(raw_path[i + 2]) : -1;
        if (high < 0 || low < 0) return fail("invalid percent escape in request path");
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (decoded.find('\0') != std::string::npos)
        return fail(std::string("request path contains a NUL byte"));
    // Checked after decoding, so that "%2e%2e" is caught as well.
    if (has_dot_dot_segment(decoded)) return fail(std::string("request path leaves the bundle"));
    return decoded;
}

// For "/docs" the order is "/docs", "/docs.html", "/docs/index.html", "/index.html". A direct hit
// leaves the log empty.
Resolution resolve(const AssetTable& table, const std::string& path) {
    Resolution resolution;
    if ((resolution.asset = table.find(path))) return resolution;

    const std::string with_html = path + ".html";
    resolution.fallback_log.push_back("Asset `" + path + "` not found; fallback to " + with_html);
    if ((resolution.asset = table.find(with_html))) return resolution;

    // "/docs/" must become "/docs/index.html", not "/docs//index.html".
    const std::string with_index = path + (path.ends_with('/') ? "index.html" : "/index.html");
    resolution.fallback_log.push_back("Asset `" + path + "` not found; fallback to " + with_index);
    if ((resolution.asset = table.find(with_index))) return resolution;

    resolution.fallback_log.push_back("Asset `" + path + "` not found; fallback to index.html");
    resolution.asset = table.find("/index.html");
    return resolution;
}

}  // namespace velmora::assets
