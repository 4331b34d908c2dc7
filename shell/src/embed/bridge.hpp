#pragma once
// The bridge object: a global `__VELMORA__` injected into every page of the main window before
// the page's own scripts run, whose `core.invoke(name, args)` sends a command to the shell and
// returns a promise. The promise resolves with the command's result or rejects with its error
// text. Only the bundle's own origin may use it (see bridge.cpp).

#include <webkit2/webkit2.h>

namespace velmora::embed {

// The name of the script message handler behind the bridge object.
inline constexpr const char* kBridgeHandlerName = "velmora";

void attach_bridge(WebKitWebView* view);

}  // namespace velmora::embed
