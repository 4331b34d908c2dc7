#pragma once
// The main window's navigation filter: the web view stays on the application's own origins;
// external https and mailto links go to the desktop, everything else is refused silently.

#include <webkit2/webkit2.h>

namespace velmora::embed {

void attach_navigation_policy(WebKitWebView* view);

}  // namespace velmora::embed
