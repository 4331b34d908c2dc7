#include "app/main_window.hpp"

#include <string>

#include "app/startup_phases.hpp"
#include "app/test_probe.hpp"
#include "app/windows.hpp"
#include "embed/bundle_scheme.hpp"
#include "embed/downloads.hpp"
#include "embed/page_integration.hpp"

namespace velmora::app {
namespace {

// A machine without a GPU has no DRM render node, and there GL is Mesa's software renderer.
// Compositing through it draws the same page as painting without it, at the cost of about 90 MiB
// more in the web process and a slower start, so such machines paint without GL.
bool has_gpu_render_node() {
    g_autoptr(GDir) dri = g_dir_open("/dev/dri", 0, nullptr);
    if (!dri) return false;
    while (const char* name = g_dir_read_name(dri)) {
        if (g_str_has_prefix(name, "renderD")) return true;
    }
    return false;
}

WebKitWebView* create_web_view(const config::StaticConfig& config, const TestOptions& options) {
    WebKitWebContext* context = webkit_web_context_get_default();
    embed::register_bundle_scheme(context, config);
    embed::attach_downloads(context);
    if (options.automation) webkit_web_context_set_automation_allowed(context, TRUE);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "is-controlled-by-automation",
                                              options.automation ? TRUE : FALSE, nullptr));
    if (!has_gpu_render_node()) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    return view;
}

// Under WebDriver, the automation session drives the one main view, and the view's close
// request closes the window like the user would.
void connect_automation(WebKitWebView* view, GtkWindow* window) {
    g_signal_connect(
        webkit_web_view_get_context(view), "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
            g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
            webkit_application_info_set_name(info, std::string(config::kProductName).c_str());
            webkit_automation_session_set_application_info(session, info);
            g_signal_connect(
                session, "create-web-view",
                G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) -> WebKitWebView* {
                    return WEBKIT_WEB_VIEW(v);
                }),
                view);
        }),
        view);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_window_close), window);
}

}  // namespace

Result<GtkWindow*> create_main_window(const config::StaticConfig& config, WindowKeeper& keeper,
                                      const TestOptions& options,
                                      const std::optional<std::string>& start_link) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!widget) return fail(std::string("cannot create the main window"));
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, std::string(config::kMainWindowTitle).c_str());
    gtk_window_set_default_size(window, config::kMainWindowWidth, config::kMainWindowHeight);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    GdkGeometry minimum{};
    minimum.min_width = config::kMainWindowMinWidth;
    minimum.min_height = config::kMainWindowMinHeight;
    gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);

    WebKitWebView* view = create_web_view(config, options);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));  // the window itself stays hidden until a rule shows it

    register_window(config::kMainWindowLabel, window);
    keeper.manage(window, config::kMainWindowLabel);
    embed::attach_page_integration(view, window);
    if (options.automation) connect_automation(view, window);
    attach_test_probes(view, window, options);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    const std::string start =
        options.start_url.value_or(start_link.value_or(std::string(config::kEntryUrl)));
    webkit_web_view_load_uri(view, start.c_str());
    note_startup_phase("load_started");
    return window;
}

void start_fallback_show() {
    // The timer runs on the GUI thread's loop, which is where window requests must be made.
    g_timeout_add_seconds(
        config::kFallbackShowSeconds,
        +[](gpointer) -> gboolean {
            if (GtkWindow* window = find_window(config::kMainWindowLabel))
                gtk_widget_show(GTK_WIDGET(window));
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

}  // namespace velmora::app
