#pragma once
// Test-build observers of the main window (see TestOptions): the ready mark for the start-up
// benchmark and the probe that records what the bundle scheme served to the real web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/test_options.hpp"

namespace velmora::app {

void attach_test_probes(WebKitWebView* view, GtkWindow* window, const TestOptions& options);

}  // namespace velmora::app
