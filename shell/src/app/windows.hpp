#pragma once
// The shell's windows by label. Lookups that find nothing (the window is not created yet, or
// already gone) return null and the caller does nothing.

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace velmora::app {

void register_window(std::string_view label, GtkWindow* window);
GtkWindow* find_window(std::string_view label);

// Brings a window forward: unminimize, show, give it the keyboard focus. Failures are ignored.
void bring_forward(GtkWindow* window);

// Loads a page of the app in a window's web view (the link was checked by the caller).
void open_in_window(GtkWindow* window, const std::string& link);

}  // namespace velmora::app
