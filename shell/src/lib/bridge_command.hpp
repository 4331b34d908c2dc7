#pragma once
// The commands the page may send through the bridge object, and the checks every message passes
// before a command runs. A message is the JSON form of { cmd: string, args: object };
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

// Reads the discovery document of an address the person typed and says whether the app can use
// that server; changes nothing.
struct CheckServer {
    std::string address;
};

// Makes the app use another server (after the page signed out of the current one).
struct UseServer {
    std::string address;
};

using Command = std::variant<OpenExternal, Notify, CheckServer, UseServer>;

Result<Command> parse_message(std::string_view message_json);

// Whether a page may use the bridge: only pages of the bundle's own origin (scheme, host and
// port of the entry page). Other pages the window may show, even "internal" ones such as a
// local web server, get the bridge object but every call from them is refused.
bool may_use_bridge(std::string_view page_uri);

// The URL text handed to the desktop for `open_external`: the normalised form of an https or
// mailto URL, or of an http URL on exactly the current server's origin (a local server's
// payment pages and file links); "blocked" for every other scheme or origin, or the parser's
// error text.
Result<std::string> external_target(std::string_view url, std::string_view backend_url);

// The first `limit` Unicode scalar values of valid UTF-8 text, never cutting inside one.
std::string first_scalars(std::string_view utf8, std::size_t limit);

inline constexpr std::size_t kNotifyTitleLimit = 80;
inline constexpr std::size_t kNotifyBodyLimit = 200;

// The notification as it is shown: title and body cut to their limits.
Notify shortened(const Notify& notify);

}  // namespace velmora::bridge
