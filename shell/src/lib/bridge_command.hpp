#pragma once
// The two commands the page may send through the bridge object, and the checks every message
// passes before a command runs. A message is the JSON form of { cmd: string, args: object };
// anything else is refused with a text that says what was wrong.

#include <string>
#include <string_view>
#include <variant>

#include "velmora/result.hpp"

namespace velmora::bridge {

struct OpenExternal {
    std::string url;
};

struct Notify {
    std::string title;
    std::string body;
};

using Command = std::variant<OpenExternal, Notify>;

Result<Command> parse_message(std::string_view message_json);

// The URL text handed to the desktop for `open_external`: the normalised form of an https or
// mailto URL; "blocked" for every other scheme, or the parser's error text.
Result<std::string> external_target(std::string_view url);

// The first `limit` Unicode scalar values of valid UTF-8 text, never cutting inside one.
std::string first_scalars(std::string_view utf8, std::size_t limit);

inline constexpr std::size_t kNotifyTitleLimit = 80;
inline constexpr std::size_t kNotifyBodyLimit = 200;

// The notification as it is shown: title and body cut to their limits.
Notify shortened(const Notify& notify);

}  // namespace velmora::bridge
