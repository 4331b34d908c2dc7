/*
 * Converts text to and from percent-encoding, and reads or extends query strings. Reading splits
 * the raw string at '&' and '=' first and decodes afterwards, so an escaped %26 stays inside its
 * value. Writing encodes the name and value before putting separators between them.
 */
#include "auth/url_text.hpp"

namespace velmora::server::auth {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Two characters must follow the '%': "%4" has size 2, so 0 + 2 >= 2 refuses it, while
            // "%41" passes.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2B" gives 2 * 16 + 11 = 43, a '+', which stays a plus; only a bare '+' can become
            // a space.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, so that a byte of 0x80 or more shifts down to an index from 8 to 15 instead of
        // a negative one.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> query_parameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        const auto eq = pair.find('=');
        const auto key = percent_decode(pair.substr(0, eq));
        if (!key || *key != name) continue;
        // A bare name counts as present with an empty value, so a caller's value_or default does
        // not apply to it.
        if (eq == std::string_view::npos) return std::string();
        // The first match decides: if its value has a broken escape, later duplicates are not
        // tried.
        if (auto value = percent_decode(pair.substr(eq + 1))) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

// Adding code=ab to "/cb?x=1#top" gives "/cb?x=1&code=ab#top"; the fragment is set aside and put
// back last.
std::string append_query_parameter(std::string_view url, std::string_view name, std::string_view value) {
    const auto hash = url.find('#');
    const auto base = url.substr(0, hash);
    std::string out(base);
    if (base.find('?') == std::string_view::npos) {
        out += '?';
    } else if (base.back() != '?' && base.back() != '&') {
        out += '&';
    }
    out += percent_encode(name);
    out += '=';
    out += percent_encode(value);
    if (hash != std::string_view::npos) out += url.substr(hash);
    return out;
}

}  // namespace velmora::server::auth
