// The platform's floor for a start-up: a GTK window holding a WebKitWebView that loads a one-line
// page from a custom scheme and is shown on its first finished load, nothing else. The start-up
// benchmark runs it beside the shell, alternating, and reports the shell's time as a ratio of this.
// Writes the moments "main" and "ready" (wall clock ns) to the file named by --ready-file= once the
// window is mapped.
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string ready_file;
long long main_ns = 0;
bool finished = false;
bool mapped = false;

long long wall_clock_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void write_ready_once() {
    static bool written = false;
    if (written || !finished || !mapped) return;
    written = true;
    std::ofstream(ready_file) << "main " << main_ns << "\nready " << wall_clock_ns() << "\n";
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
    static const char kPage[] = "<!doctype html><title>reference</title><p>ready</p>";
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    main_ns = wall_clock_ns();
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--ready-file=", 13) == 0) ready_file = argv[i] + 13;
    gtk_init(&argc, &argv);
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "reference", serve_page, nullptr,
                                           nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1240, 820);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer w) {
                         if (event != WEBKIT_LOAD_FINISHED || finished) return;
                         finished = true;
                         gtk_widget_show(GTK_WIDGET(w));
                         write_ready_once();
                     }),
                     window);
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         mapped = true;
                         write_ready_once();
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "reference://app/");
    gtk_main();
    return 0;
}
