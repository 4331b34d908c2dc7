#pragma once
// Which URLs belong to the application itself, and what the main window does with a navigation
// to any URL. The GTK glue only asks these functions and acts on the answer.

#include <string_view>

#include "lib/url.hpp"

namespace velmora::navigation {

// Whether a parsed URL belongs to the application: its own schemes, or http(s) on a local host
// (any port, so a development server stays inside the window).
bool is_internal(const url::ParsedUrl& url);
// The same for unparsed text; text that is no absolute URL is never internal.
bool is_internal(std::string_view text);

enum class Decision {
    Allow,           // the web view performs the navigation
    OpenExternally,  // cancelled here and handed to the desktop's default handler
    Cancel,          // cancelled silently
};

Decision decide(std::string_view text);

// Decision for a link that asks for a new window: the main window never opens a second one, so
// internal targets are cancelled too, while https and mailto go to the desktop.
Decision decide_new_window(std::string_view text);

}  // namespace velmora::navigation
