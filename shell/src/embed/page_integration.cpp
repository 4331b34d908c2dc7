#include "embed/page_integration.hpp"

#include "embed/bridge.hpp"
#include "embed/navigation_policy.hpp"
#include "embed/page_test_hook.hpp"

namespace velmora::embed {
namespace {

// Every finished load shows the window, so reloads show it again should it be hidden; showing
// a visible window does nothing.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
    if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show(GTK_WIDGET(window));
}

}  // namespace

void attach_page_integration(WebKitWebView* view, GtkWindow* window) {
    g_signal_connect_object(view, "load-changed", G_CALLBACK(on_load_changed), window, G_CONNECT_DEFAULT);
    attach_navigation_policy(view);
    attach_bridge(view);
    attach_page_test_hook(view);
}

}  // namespace velmora::embed
