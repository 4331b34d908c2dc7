#pragma once
// Absolute-URL parsing shared by the navigation policy and the page's commands. The parsed form
// carries the lower-cased scheme and host and a normalised text (host lower-cased, default port
// dropped, an empty http(s) path written as "/"), which is what leaves the shell when a URL is
// handed to the desktop.

#include <optional>
#include <string>
#include <string_view>

#include "velmora/result.hpp"

namespace velmora::url {

struct ParsedUrl {
    std::string scheme;               // always lower case
    std::optional<std::string> host;  // lower case; absent for URLs such as mailto: or data:
    std::string text;                 // the normalised text of the whole URL
};

// Parses text as an absolute URL. The error is the parser's own description of the problem,
// for example for a relative URL that has no base to resolve against.
Result<ParsedUrl> parse_absolute(std::string_view text);

}  // namespace velmora::url
