/*
 * Keeps the process's table of windows by label, and the few operations other code performs on a
 * window. Registration also ties the entry to the window's destruction, because the table holds
 * plain pointers and no references of its own.
 */
#include "app/windows.hpp"

#include <webkit2/webkit2.h>

#include <map>
#include <string>

namespace velmora::app {
namespace {

std::map<std::string, GtkWindow*, std::less<>>& registry() {
    static std::map<std::string, GtkWindow*, std::less<>> windows;
    return windows;
}

}  // namespace

void register_window(std::string_view label, GtkWindow* window) {
    // Registering a label again replaces its pointer with the newer window.
    registry()[std::string(label)] = window;
    // Forget the window when it is destroyed so that later lookups find nothing.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         auto& windows = registry();
                         for (auto it = windows.begin(); it != windows.end(); ++it) {
                             // The match is by pointer, not label, so an older window whose label
                             // was taken over erases nothing when it is destroyed.
                             if (GTK_WIDGET(it->second) == widget) {
                                 windows.erase(it);
                                 return;
                             }
                         }
                     }),
                     nullptr);
}

GtkWindow* find_window(std::string_view label) {
    auto it = registry().find(label);
    return it == registry().end() ? nullptr : it->second;
}

void open_in_window(GtkWindow* window, const std::string& link) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    // A window with no child, or with a child that is not a web view, is left as it is.
    if (child && WEBKIT_IS_WEB_VIEW(child)) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(child), link.c_str());
}

void bring_forward(GtkWindow* window) {
    gtk_window_deiconify(window);
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
}

}  // namespace velmora::app
