/*
 * Sends desktop notifications over the session bus without holding up the caller. The calling
 * thread connects to the bus and builds the message, then a worker thread makes the blocking call;
 * the caller learns only whether the first part worked, and a failure in the second is just
 * logged.
 */
#include "embed/desktop_notifier.hpp"

#include <gio/gio.h>

#include <string>

#include "lib/app_config.hpp"
#include "lib/logger.hpp"

namespace velmora::embed {
namespace {

void send_on_worker(GTask* task, gpointer connection, gpointer parameters, GCancellable*) {
    g_autoptr(GError) error = nullptr;
    // Blocks until the server replies or the default timeout (-1) passes, which is why it runs on
    // a worker thread.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        G_DBUS_CONNECTION(connection), "org.freedesktop.Notifications",
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify",
        static_cast<GVariant*>(parameters), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, &error);
    // The page has its answer already; a server that is missing or refuses is only noted.
    if (!reply) {
        log::debug(config::kLogTarget, std::string("notification not shown: ") + error->message);
    }
    // The task was created without a callback, so this result only completes the task.
    g_task_return_boolean(task, reply != nullptr);
}

// Returns a full reference that the caller must release.
GVariant* notify_parameters(const bridge::Notify& shown) {
    const std::string app_name(config::kProductName);
    const std::string icon(config::kExecutableName);
    GVariantBuilder actions;
    // Actions are a flat list of key and label pairs, so the two strings added below make one
    // action.
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // One default action, so that the server reports a click on the notification itself.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(icon.c_str()));
    // Sinking the floating reference matters: the bus call would otherwise consume it, and the
    // task's own unref would then release it again. The 0 replaces no earlier notification, and -1
    // leaves the display time to the server.
    return g_variant_ref_sink(g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, icon.c_str(),
                                            shown.title.c_str(), shown.body.c_str(), &actions,
                                            &hints, -1));
}

}  // namespace

Result<void> send_notification(const bridge::Notify& notify) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) return fail(std::string(error->message));

    GVariant* parameters = notify_parameters(bridge::shortened(notify));
    // The task keeps the connection as its source object, so it stays alive after this function
    // drops its own reference.
    g_autoptr(GTask) task = g_task_new(connection, nullptr, nullptr, nullptr);
    // From here the task owns the parameters and releases them when it is freed.
    g_task_set_task_data(task, parameters, reinterpret_cast<GDestroyNotify>(g_variant_unref));
    g_task_run_in_thread(task, [](GTask* t, gpointer source, gpointer data, GCancellable* c) {
        send_on_worker(t, source, data, c);
    });
    return {};
}

}  // namespace velmora::embed
