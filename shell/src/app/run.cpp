#include "app/run.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.hpp"
#include "app/single_instance.hpp"
#include "app/startup_phases.hpp"
#include "app/test_options.hpp"
#include "app/updater.hpp"
#include "app/window_keeper.hpp"
#include "app/windows.hpp"
#include "embed/server_connection.hpp"
#include "lib/app_config.hpp"
#include "lib/app_link.hpp"
#include "lib/asset_table.hpp"
#include "lib/logger.hpp"
#include "lib/user_dirs.hpp"

namespace velmora::app {
namespace {

int startup_failed(const std::string& cause) {
    log::flush();
    std::fprintf(stderr, "error while running Velmora: %s\n", cause.c_str());
    return 1;
}

std::string current_directory() {
    g_autofree gchar* cwd = g_get_current_dir();
    return cwd ? cwd : "";
}

// Runs once before the event loop starts; an error ends start-up.
Result<void> setup(const config::StaticConfig& config, WindowKeeper& keeper,
                   SingleInstance& single_instance, const TestOptions& options,
                   const std::optional<std::string>& start_link) {
    if (auto logger = log::install({user_dirs::log_file(), log::Level::Warn, true}); !logger)
        return fail("cannot install the logger: " + logger.error());
    // The server decides the page's policy and settings, so it is known before the first page.
    embed::server_connection().start(config);
    auto window = create_main_window(config, keeper, options, start_link);
    if (!window) return fail(window.error());
    start_fallback_show();
    // Before an installed update replaces this process: keep the window state and let the new
    // process own the single-instance name.
    start_update_check({[&keeper, &single_instance] {
        keeper.save();
        single_instance.release();
        log::flush();
    }});
    return {};
}

// SIGTERM and SIGINT (Ctrl-C in `make run`) close the window as the user would, so the
// window state is still written and the exit status is 0.
void close_main_window_on_signals() {
    auto close = +[](gpointer) -> gboolean {
        // GTK ignores a close request for a window that was never shown (the first seconds
        // of a run), so such a run simply ends its loop; the state is saved after it.
        GtkWindow* window = find_window(config::kMainWindowLabel);
        if (window && gtk_widget_get_realized(GTK_WIDGET(window)))
            gtk_window_close(window);
        else
            gtk_main_quit();
        return G_SOURCE_CONTINUE;
    };
    g_unix_signal_add(SIGTERM, close, nullptr);
    g_unix_signal_add(SIGINT, close, nullptr);
}

}  // namespace

int run(int argc, char** argv) {
    note_startup_phase("main");
    const std::vector<std::string> args(argv, argv + argc);
    const TestOptions options = parse_test_options(args);

    // 1. The single-instance guard comes first, so a second process leaves before anything else.
    SingleInstance single_instance;
    auto role = single_instance.install(args, current_directory());
    if (!role) return startup_failed(role.error());
    if (*role == InstanceRole::Forwarded) {
        log::flush();
        return 0;
    }
    note_startup_phase("single_instance");

    // 2. The window-state keeper reads the file now and restores the window when it is created.
    WindowKeeper keeper(user_dirs::window_state_file());

    // 3–7. The updater, the external opener, the notification service, process control and the
    // message dialogs are installed here, in this order.
    // 8. The setup step below is registered together with the page's command handler.

    // 9. The compiled-in context: configuration and asset table. The page is given no host
    // operations beyond the two shell commands, so there is no permission table to load.
    auto config = config::materialise();
    if (!config) return startup_failed(config.error());
    (void)assets::compiled_table();
    note_startup_phase("services");

    // 10. Build the application and run the event loop, with setup before the first event.
    if (!gtk_init_check(&argc, &argv))
        return startup_failed("cannot open a display for the main window");
    note_startup_phase("display");
    if (auto done = setup(*config, keeper, single_instance, options, app_link::from_arguments(args)); !done)
        return startup_failed(done.error());
    close_main_window_on_signals();
    gtk_main();

    keeper.save();
    log::flush();
    return 0;
}

}  // namespace velmora::app
