#pragma once
// A cursor over query-string text shared by the select, filter and order grammars.

#include <string>
#include <string_view>
#include <vector>

#include "rest/rest_error.hpp"
#include "velmora/result.hpp"

namespace velmora::server::rest {

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    bool starts_with(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }
    bool consume(std::string_view prefix) {
        if (!starts_with(prefix)) return false;
        pos_ += prefix.size();
        return true;
    }
    void advance() { ++pos_; }
    std::string_view rest() const { return text_.substr(pos_); }
    std::size_t position() const { return pos_; }

    // An identifier: double-quoted (with "" for a quote) or a run of name characters.
    Result<std::string, RestError> identifier();
    // A JSON path after a name: ->key and ->>key steps, as long as they follow.
    Result<std::vector<std::pair<bool, std::string>>, RestError> json_path();

    RestError error(std::string_view what) const;

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Name characters outside quotes: letters, digits, '_', '$' and any non-ASCII byte.
bool is_name_char(char c);

// Splits at top-level commas, keeping parenthesised, braced and double-quoted parts whole.
Result<std::vector<std::string_view>, RestError> split_top_level(std::string_view text);

// "a",b,"c,d" inside a list: unquotes and unescapes the items.
Result<std::vector<std::string>, RestError> parse_value_list(std::string_view inner);

}  // namespace velmora::server::rest
