#pragma once
// The seam between the main window's web view and the rest of the shell. The main window calls
// attach_page_integration once, right after it creates the web view and before the first load,
// so that everything the page integration needs (the page-load hook, the navigation filter, the
// bridge object and its message handler) is in place before any page runs.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velmora::embed {

// Connects the page-load hook (every finished load shows the window) and the page's other
// integration to a newly created web view of the given window.
void attach_page_integration(WebKitWebView* view, GtkWindow* window);

}  // namespace velmora::embed
