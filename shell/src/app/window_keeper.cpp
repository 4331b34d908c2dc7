/*
 * Restores a window's saved geometry when it is handed over and keeps its record current from then
 * on. manage() applies the record for the label and connects signal handlers, which call capture()
 * to update the record in memory. save() takes a last reading of the windows it still finds and
 * writes the records to the file. Records are in device pixels while GTK works in logical ones, so
 * values are multiplied by the scale when read and divided when applied.
 */
#include "app/window_keeper.hpp"

#include <string>

#include "app/windows.hpp"

namespace velmora::app {
namespace {

window_state::Observed observe(GtkWindow* window) {
    window_state::Observed now;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_get_position(window, &x, &y);
    // At scale 2, a window of 1280 by 800 is recorded as 2560 by 1600; manage() halves it again.
    now.width = width * scale;
    now.height = height * scale;
    now.x = x * scale;
    now.y = y * scale;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
        GdkWindowState state = gdk_window_get_state(gdk);
        now.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
        now.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
        now.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    }
    now.decorated = gtk_window_get_decorated(window);
    now.visible = gtk_widget_get_visible(GTK_WIDGET(window));
    return now;
}

}  // namespace

// The file_ member must be declared before records_, because the initializer of records_ reads it.
WindowKeeper::WindowKeeper(std::filesystem::path file)
    : file_(std::move(file)), records_(window_state::read_file(file_)) {}

void WindowKeeper::capture(GtkWindow* window, const std::string& label, WindowKeeper& keeper) {
    // Only a window that is on screen has a meaningful geometry; a hidden window keeps its record.
    if (!gtk_widget_get_realized(GTK_WIDGET(window)) || !gtk_widget_get_visible(GTK_WIDGET(window)))
        return;
    window_state::capture(keeper.records_[label], observe(window));
}

void WindowKeeper::manage(GtkWindow* window, std::string_view label) {
    if (auto it = records_.find(label); it != records_.end()) {
        const window_state::Restore restore = window_state::plan_restore(it->second);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
        if (restore.size)
            gtk_window_set_default_size(window, restore.size->first / scale,
                                        restore.size->second / scale);
        gtk_window_set_position(window, GTK_WIN_POS_NONE);
        gtk_window_move(window, restore.position.first / scale, restore.position.second / scale);
        gtk_window_set_decorated(window, restore.decorated);
        if (restore.maximized) gtk_window_maximize(window);
        if (restore.fullscreen) gtk_window_fullscreen(window);
    }
    auto* managed = new Managed{this, std::string(label)};
    auto on_change = +[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
        auto* m = static_cast<Managed*>(data);
        capture(GTK_WINDOW(widget), m->label, *m->keeper);
        return FALSE;  // let GTK handle the event as usual
    };
    // Three handlers share one Managed, and only this connection carries the delete function, so
    // it is freed once. It holds a pointer to this keeper, which must therefore outlive the
    // connected window.
    g_signal_connect_data(
        window, "configure-event", G_CALLBACK(on_change), managed,
        +[](gpointer data, GClosure*) { delete static_cast<Managed*>(data); }, G_CONNECT_AFTER);
    g_signal_connect_after(window, "window-state-event", G_CALLBACK(on_change), managed);
    g_signal_connect_after(window, "delete-event", G_CALLBACK(on_change), managed);
}

void WindowKeeper::save() {
    // capture() looks up a label that already exists here, so the map does not grow while it is
    // iterated.
    for (auto& [label, record] : records_) {
        if (GtkWindow* window = find_window(label)) capture(window, label, *this);
    }
    (void)window_state::write_file(file_, records_);
}

}  // namespace velmora::app
