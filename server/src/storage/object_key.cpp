/*
 * Checks object names, bucket ids and media types, and builds the header value that sends a file
 * as a download. A name from a URL is percent-decoded first and then checked, so the rules apply
 * to the text that gets stored. Media types are lowercased by `media_type`, and `is_active_type`
 * and `type_allowed` rely on that, so its result is what they should be given. The functions share
 * no state, and each refusal comes back as a failed result, an empty optional or false.
 */
#include "storage/object_key.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "rest/query_parser.hpp"

namespace velmora::server::storage {
namespace {

// The lead byte tells how many continuation bytes follow: c3 a9 is one character with one extra
// byte. Leads c0 and c1 could only start overlong forms, and f5 upwards lies beyond the last code
// point.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (lead < 0x80) {
            extra = 0;
        } else if (lead >= 0xc2 && lead < 0xe0) {
            extra = 1;
        } else if (lead >= 0xe0 && lead < 0xf0) {
            extra = 2;
        } else if (lead >= 0xf0 && lead < 0xf5) {
            extra = 3;
        } else {
            return false;
        }
        // Guards the reads below: e2 82 at the end of the text needs two more bytes, has one, and
        // is refused.
        if (i + extra >= text.size() && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned parameter matters, as a negative char passed to `tolower` is undefined
    // behaviour.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool token_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
}

}  // namespace

// The limit counts bytes, not characters. An accepted name is returned unchanged, with no case
// folding or normalising.
Result<std::string, std::string> check_object_name(std::string_view name) {
    if (name.empty()) return fail(std::string("the name is empty"));
    if (name.size() > 1024) return fail(std::string("the name is longer than 1024 bytes"));
    if (!valid_utf8(name)) return fail(std::string("the name is not valid UTF-8"));
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return fail(std::string("the name holds a control character"));
        if (c == '\\') return fail(std::string("the name holds a backslash"));
    }
    std::size_t start = 0;
    // Walks the segments between slashes. In "a/" the last segment starts at the very end and is
    // empty, so a trailing slash is refused just like "a//b".
    while (true) {
        auto slash = name.find('/', start);
        std::string_view segment = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty()) return fail(std::string("the name has an empty segment (or starts with '/')"));
        if (segment == "." || segment == "..") return fail(std::string("the name has a '.' or '..' segment"));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return std::string(name);
}

Result<std::string, std::string> object_name_from_path(std::string_view encoded) {
    // '+' is a plus in a path; only query strings use it for a space.
    auto decoded = rest::percent_decode(encoded, false);
    if (!decoded) return fail(std::string("the name is not correctly percent-encoded"));
    // Decoding once is all there is: a name that still holds "%2e%2e" is stored with that text.
    return check_object_name(*decoded);
}

// No slash is allowed, so an id always stays a single path segment.
bool valid_bucket_id(std::string_view id) {
    if (id.empty() || id.size() > 100 || id == "." || id == "..") return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

// Drops the parameters and lowercases the rest: "Image/PNG; q=1" gives "image/png". A second slash
// fails too, because it is not a token character.
std::optional<std::string> media_type(std::string_view content_type) {
    auto end = content_type.find(';');
    std::string_view type = content_type.substr(0, end);
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
    auto slash = type.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size()) return std::nullopt;
    if (!std::all_of(type.begin(), type.begin() + static_cast<long>(slash), token_char) ||
        !std::all_of(type.begin() + static_cast<long>(slash) + 1, type.end(), token_char)) {
        return std::nullopt;
    }
    return lower(type);
}

// The comparison is case-sensitive, so `type` must already be lowercase.
bool is_active_type(std::string_view type) {
    static constexpr std::array<std::string_view, 9> kActive = {
        "text/html", "application/xhtml+xml", "image/svg+xml", "text/xml", "application/xml",
        "text/xsl", "application/xslt+xml", "text/javascript", "application/javascript"};
    if (std::find(kActive.begin(), kActive.end(), type) != kActive.end()) return true;
    // Every XML dialect and every script type a browser knows runs or renders as a document.
    return type.ends_with("+xml") || type.find("javascript") != std::string_view::npos ||
           type.find("ecmascript") != std::string_view::npos || type.starts_with("multipart/");
}

// Only the allowed entry is lowercased here; `type` is expected in lowercase.
bool type_allowed(std::string_view type, std::string_view allowed) {
    std::string entry = lower(allowed);
    if (entry == "*/*" || entry == type) return true;
    if (entry.ends_with("/*")) return type.starts_with(std::string_view(entry).substr(0, entry.size() - 1));
    return false;
}

// Writes the name twice, as an ASCII fallback and as percent-encoded bytes for clients that read
// `filename*`. "é.png" gives "_.png" and "%C3%A9.png".
std::string attachment_disposition(std::string_view filename) {
    std::string fallback;
    std::string encoded;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : filename) {
        // A quote or backslash would break the quoted string and a line break would break the
        // header; those become '_' in the fallback.
        bool plain = c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '%';
        // One '_' per character that ASCII cannot carry: continuation bytes add nothing.
        if (plain) {
            fallback += static_cast<char>(c);
        } else if ((c & 0xc0) != 0x80) {
            fallback += '_';
        }
        if (std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xf];
        }
    }
    // Reached for an empty name or one made only of stray continuation bytes, so the quoted form
    // is never empty.
    if (fallback.empty()) fallback = "download";
    return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}

// A name without a slash comes back whole. One ending in a slash would give an empty string, but
// `check_object_name` lets none through.
std::string base_name(std::string_view name) {
    auto slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

}  // namespace velmora::server::storage
