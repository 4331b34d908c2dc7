#pragma once
// Hands https and mailto URLs to the desktop's default handler (the system browser or mail
// program). The handler is started detached: the shell never waits for it.

#include <functional>
#include <string>

namespace velmora::embed {

// Starts the default handler for uri; failures are ignored (the navigation filter's use).
void open_detached(const std::string& uri);

// Starts the default handler for uri and reports the outcome on the GUI thread: an empty string
// on success, otherwise the launcher's error text (the `open_external` command's use).
void open_with_outcome(const std::string& uri, std::function<void(std::string error)> done);

}  // namespace velmora::embed
