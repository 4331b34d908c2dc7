/*
 * Picks the MIME type of a bundle file, from its name if the extension is known and otherwise from
 * its bytes. determine runs the two steps in that order, so a known extension wins without the
 * content being looked at. The content step tests binary signatures on the raw bytes, then
 * compares a short lower-cased excerpt with typical openings of text formats, and ends with a
 * UTF-8 check. No state is kept, and determine yields a type for whatever it is given.
 */
#include "lib/content_type.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace velmora::content_type {
namespace {

// Keys must be lower-case, because from_extension folds the extension before comparing it exactly.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kByExtension = {{
    {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
    {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
    {"map", "application/json"}, {"txt", "text/plain"},        {"png", "image/png"},
    {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
    {"webp", "image/webp"},      {"svg", "image/svg+xml"},     {"ico", "image/vnd.microsoft.icon"},
    {"icns", "image/icns"},      {"woff2", "font/woff2"},      {"woff", "font/woff"},
    {"ttf", "font/ttf"},         {"wasm", "application/wasm"},
}};

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    // The size test comes first so that std::equal cannot read past the end of bytes. The cast
    // matters where char is signed: 0x89 would be negative there and never equal the byte 137.
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char p, std::uint8_t b) { return static_cast<std::uint8_t>(p) == b; });
}

// The text after leading white space, lower-cased, limited to what the checks below need.
std::string leading_text(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    // A byte order mark is not white space, so without this skip no prefix would match the text
    // behind it.
    if (starts_with(bytes, "\xEF\xBB\xBF")) i = 3;
    while (i < bytes.size() && std::isspace(bytes[i])) ++i;
    std::string text;
    for (; i < bytes.size() && text.size() < 64; ++i)
        text += static_cast<char>(std::tolower(bytes[i]));
    return text;
}

bool text_starts_with_any(const std::string& text,
                          std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return text.starts_with(p); });
}

}  // namespace

std::optional<std::string> from_extension(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    // "app.min.JS" goes on with "JS" and is looked up as "js"; "readme" and "readme." have no
    // extension to look up.
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    std::string ext;
    for (char c : name.substr(dot + 1))
        ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [known, type] : kByExtension)
        if (known == ext) return std::string(type);
    return std::nullopt;
}

std::string from_content(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
    // The explicit length is needed because a view made from the bare literal would end at its
    // first NUL, and an empty prefix matches any content.
    if (starts_with(bytes, std::string_view("\0\0\1\0", 4))) return "image/vnd.microsoft.icon";
    if (starts_with(bytes, "wOF2")) return "font/woff2";
    if (starts_with(bytes, "wOFF")) return "font/woff";
    const std::string text = leading_text(bytes);
    if (text_starts_with_any(text, {"<!doctype html", "<html", "<head", "<body", "<!--"}))
        return "text/html";
    if (text_starts_with_any(text, {"{", "["})) return "application/json";
    if (text_starts_with_any(text, {"@charset", "@font-face", "@import", "@media", ":root", "html{",
                                    "html {", "body{", "body {"}))
        return "text/css";
    // The trailing spaces keep words such as "important" or "letter" from counting as code.
    if (text_starts_with_any(text, {"import ", "import{", "export ", "export{", "\"use strict\"",
                                    "'use strict'", "(function", "(()=>", "(() =>", "function ",
                                    "const ", "let ", "var ", "!function"}))
        return "text/javascript";
    // This test has to follow the other text checks, since HTML or CSS would pass it too. Given a
    // length, g_utf8_validate also rejects NUL bytes, so such content ends as octet-stream.
    if (g_utf8_validate(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<gssize>(bytes.size()), nullptr))
        return "text/plain";
    return "application/octet-stream";
}

std::string determine(std::string_view path, std::span<const std::uint8_t> bytes) {
    if (auto by_name = from_extension(path)) return *by_name;
    return from_content(bytes);
}

}  // namespace velmora::content_type
