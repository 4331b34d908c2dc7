/*
 * Low-level text handling for query strings. Scanner moves a position through a view of the text,
 * and its methods either step past what they recognise or return an error quoting the place where
 * they stopped. The free functions work on whole lists instead: split_top_level cuts a list into
 * views of its parts, and parse_value_list builds on it to produce unescaped strings. The views
 * point into the caller's text, which has to outlive them.
 */
#include "rest/scanner.hpp"

#include <cctype>

namespace velmora::server::rest {

bool is_name_char(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

RestError Scanner::error(std::string_view what) const {
    return parse_error("\"failed to parse " + std::string(what) + "\"",
                       "unexpected \"" + std::string(text_.substr(pos_, 20)) + "\" at position " +
                           std::to_string(pos_) + " of \"" + std::string(text_) + "\"");
}

Result<std::string, RestError> Scanner::identifier() {
    // Inside quotes a doubled quote stands for one, so "a""b" yields a"b, and a single quote ends
    // the name. Running out of text first is an error.
    if (consume("\"")) {
        std::string name;
        for (;;) {
            if (at_end()) return fail(error("quoted name"));
            char c = text_[pos_++];
            if (c == '"') {
                if (peek() == '"') {
                    name += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            name += c;
        }
        if (name.empty()) return fail(error("name"));
        return name;
    }
    std::size_t start = pos_;
    while (!at_end() && is_name_char(text_[pos_])) ++pos_;
    if (pos_ == start) return fail(error("name"));
    return std::string(text_.substr(start, pos_ - start));
}

Result<std::vector<std::pair<bool, std::string>>, RestError> Scanner::json_path() {
    std::vector<std::pair<bool, std::string>> steps;
    while (starts_with("->")) {
        // Test "->>" first, because "->" is a prefix of it and would match both. For data->a->>b
        // the steps are {false, a} and {true, b}.
        bool as_text = consume("->>");
        if (!as_text) consume("->");
        std::string key;
        if (peek() == '"') {
            auto quoted = identifier();
            if (!quoted) return fail(quoted.error());
            key = *quoted;
        } else {
            std::size_t start = pos_;
            if (peek() == '-') ++pos_;  // negative array index
            while (!at_end() && is_name_char(peek())) ++pos_;
            key = std::string(text_.substr(start, pos_ - start));
            if (key.empty() || key == "-") return fail(error("JSON path"));
        }
        steps.emplace_back(as_text, std::move(key));
    }
    return steps;
}

// Commas count only at depth 0 outside quotes, so a,b(c,d) gives a and b(c,d). Empty parts are
// kept: empty text gives one empty part, and "a," gives two.
Result<std::vector<std::string_view>, RestError> split_top_level(std::string_view text) {
    std::vector<std::string_view> parts;
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(' || c == '{') ++depth;
        else if (c == ')' || c == '}') {
            if (--depth < 0) return fail(parse_error("\"failed to parse: unbalanced parentheses\"", std::string(text)));
        } else if (c == ',' && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (quoted || depth != 0) return fail(parse_error("\"failed to parse: unbalanced quotes or parentheses\"", std::string(text)));
    parts.push_back(text.substr(start));
    return parts;
}

Result<std::vector<std::string>, RestError> parse_value_list(std::string_view inner) {
    std::vector<std::string> items;
    // Without this check an empty list would come back as one empty item.
    if (inner.empty()) return items;
    auto parts = split_top_level(inner);
    if (!parts) return fail(parts.error());
    for (auto part : *parts) {
        if (part.size() >= 2 && part.front() == '"' && part.back() == '"') {
            std::string item;
            for (std::size_t i = 1; i + 1 < part.size(); ++i) {
                // A backslash makes the next character literal, so "a\"b" becomes a"b; the bound
                // keeps the closing quote out of the item.
                if (part[i] == '\\' && i + 2 < part.size()) ++i;
                item += part[i];
            }
            items.push_back(std::move(item));
        } else {
            items.emplace_back(part);
        }
    }
    return items;
}

}  // namespace velmora::server::rest
