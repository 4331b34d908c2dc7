/*
 * Launches the desktop's handler for a URI asynchronously. Both entry points share one path, with
 * the callback travelling on the heap until the launch finishes.
 */
#include "embed/external_opener.hpp"

#include <gio/gio.h>

#include <memory>

namespace velmora::embed {
namespace {

using Done = std::function<void(std::string)>;

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    // Takes back ownership, so the callback is freed on every path.
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    g_autoptr(GError) error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri_finish(result, &error);
    // The callback is empty for open_detached, and calling an empty std::function would throw.
    if (*done) (*done)(launched ? std::string() : std::string(error->message));
}

}  // namespace

void open_detached(const std::string& uri) {
    open_with_outcome(uri, Done{});
}

void open_with_outcome(const std::string& uri, Done done) {
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, on_launched,
                                            new Done(std::move(done)));
}

}  // namespace velmora::embed
