#pragma once
// The main window: created hidden with the web view showing the bundle's entry page, shown by
// the first finished load or by the fallback show three seconds after setup.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <webkit2/webkit2.h>

#include "app/test_options.hpp"
#include "app/window_keeper.hpp"
#include "lib/app_config.hpp"
#include "velmora/result.hpp"

namespace velmora::app {

// Creates the window (label "main"), restores its state through the keeper, attaches the page
// integration and starts loading. Closing the window ends the event loop.
// `start_link` is one of the app's own pages to open instead of the entry (an e-mail link the
// system started the app with).
Result<GtkWindow*> create_main_window(const config::StaticConfig& config, WindowKeeper& keeper,
                                      const TestOptions& options,
                                      const std::optional<std::string>& start_link);

// Waits the fallback delay, then shows the window "main" if it exists.
void start_fallback_show();

}  // namespace velmora::app
