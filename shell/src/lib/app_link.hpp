#pragma once
// Links that lead into the app from outside: e-mail links asked for in the app come back as
// velmora://localhost/… (the desktop entry registers the scheme), handed to the app by the
// system on its command line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::app_link {

// The normalised link when `text` is one of the app's own pages (scheme velmora, host localhost,
// no port or user info); nullopt for anything else.
std::optional<std::string> page_link(std::string_view text);

// The first argument after the program name that is such a link.
std::optional<std::string> from_arguments(const std::vector<std::string>& args);

}  // namespace velmora::app_link
