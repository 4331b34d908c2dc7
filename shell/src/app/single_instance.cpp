#include "app/single_instance.hpp"

#include <cstdlib>

#include "app/windows.hpp"
#include "lib/app_config.hpp"
#include "lib/app_link.hpp"
#include "lib/logger.hpp"

namespace velmora::app {
namespace {

constexpr const char* kInterface = "org.SingleInstance.DBus";
constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg type='as' name='args' direction='in'/>"
    "      <arg type='s' name='cwd' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";
// RequestName flags of the bus: do not queue behind the owner; neither replace an existing
// owner nor allow a later process to replace us.
constexpr guint32 kDoNotQueue = 0x4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

// GDBus dispatches method calls to the main context of the thread that registered the object,
// which is the GUI thread, so the window can be touched here directly.
void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "ExecuteCallback") != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "unknown method %s", method);
        return;
    }
    // A second launch brings the existing window forward; when the system started it with one
    // of the app's own links (an e-mail link asked for in the app), the window opens that page,
    // where the page finishes the flow with what it keeps. The working directory is not used.
    std::vector<std::string> args;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)"))) {
        g_autoptr(GVariantIter) iter = nullptr;
        const gchar* cwd = nullptr;
        g_variant_get(parameters, "(as&s)", &iter, &cwd);
        const gchar* arg = nullptr;
        while (g_variant_iter_next(iter, "&s", &arg)) args.emplace_back(arg);
    }
    if (GtkWindow* window = find_window(config::kMainWindowLabel)) {
        if (auto link = app_link::from_arguments(args)) open_in_window(window, *link);
        bring_forward(window);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

bool address_is_invalid(std::string& error) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return false;
    g_autoptr(GError) problem = nullptr;
    if (g_dbus_is_supported_address(address, &problem)) return false;
    error = problem ? problem->message : "invalid address";
    return true;
}

}  // namespace

SingleInstance::~SingleInstance() {
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    if (connection_) g_object_unref(connection_);
}

void SingleInstance::release() {
    if (!connection_) return;
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
    const std::string name(config::kIdentifier);
    // Synchronous, so the bus has dropped the name before the caller replaces the process.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

Result<InstanceRole> SingleInstance::install(const std::vector<std::string>& args,
                                             const std::string& working_directory) {
    std::string invalid;
    if (address_is_invalid(invalid)) {
        log::warn(config::kLogTarget,
                  "single-instance: invalid D-Bus session address, launching normally: " + invalid);
        return InstanceRole::Unguarded;
    }
    g_autoptr(GError) error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection_) {
        log::warn(
            config::kLogTarget,
            std::string("single-instance: D-Bus session bus unavailable, launching normally: ") +
                error->message);
        return InstanceRole::Unguarded;
    }

    const std::string name(config::kIdentifier);
    const std::string path = config::dbus_object_path(config::kIdentifier);
    // Serve the object before owning the name, so a call that arrives right after the name is
    // acquired finds it.
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    registration_ = g_dbus_connection_register_object(
        connection_, path.c_str(), g_dbus_node_info_lookup_interface(node, kInterface), &kVTable,
        nullptr, nullptr, &error);
    if (!registration_) {
        log::warn(
            config::kLogTarget,
            std::string("single-instance: D-Bus session bus unavailable, launching normally: ") +
                error->message);
        return InstanceRole::Unguarded;
    }

    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        log::warn(
            config::kLogTarget,
            std::string("single-instance: D-Bus session bus unavailable, launching normally: ") +
                error->message);
        return InstanceRole::Unguarded;
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    if (result == kPrimaryOwner || result == kAlreadyOwner) return InstanceRole::First;

    // Another process owns the name: stop serving our object and hand it our arguments.
    g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
    g_autoptr(GVariantBuilder) arg_list = g_variant_builder_new(G_VARIANT_TYPE("as"));
    for (const auto& arg : args) g_variant_builder_add(arg_list, "s", arg.c_str());
    g_autoptr(GVariant) forwarded = g_dbus_connection_call_sync(
        connection_, name.c_str(), path.c_str(), kInterface, "ExecuteCallback",
        g_variant_new("(ass)", arg_list, working_directory.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!forwarded)
        return fail(std::string("failed to forward arguments to the running instance: ") +
                    error->message);
    return InstanceRole::Forwarded;
}

}  // namespace velmora::app
