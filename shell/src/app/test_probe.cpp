/*
 * Watches the window and web view through GTK signals and writes what it saw to files. The ready
 * mark collects timestamps from the map and load signals and writes its file once both have
 * arrived. The probe is a chain of asynchronous steps: on_probe_load() records the response,
 * on_body() hashes the body, on_page_probed() merges what a script in the page reports, and
 * finish_probe() writes the JSON and closes the window. One Probe object is handed from step to
 * step and collects the results.
 */
#include "app/test_probe.hpp"

#include "app/startup_phases.hpp"

#include <time.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace velmora::app {

#ifdef VELMORA_TEST_BUILD
namespace {

// Uses the same clock and unit as note_startup_phase(), so the moments in the ready file can be
// compared: 2 s and 5 ns give 2000000005.
long long wall_clock_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Writes "ready <ns>" once the window is mapped and the first load has finished, preceded by
// the moments of the steps on the way (the phases run() notes, then "created", "committed",
// "finished", "mapped"), so the benchmark can tell where the start-up time goes.
struct ReadyMark {
    std::string file;
    // Taken when the mark is constructed, that is, when attach_test_probes() runs.
    long long created_ns = wall_clock_ns();
    long long committed_ns = 0;
    long long finished_ns = 0;
    long long mapped_ns = 0;
    bool written = false;

    void update() {
        // Zero means "not yet seen". Mapping and loading can end in either order, so both handlers
        // call this and the later one writes: with finished_ns set and mapped_ns still 0, nothing
        // happens until the map event.
        if (written || !mapped_ns || !finished_ns) return;
        written = true;
        std::ofstream(file) << startup_phase_lines() << "created " << created_ns << "\ncommitted " << committed_ns
                            << "\nfinished " << finished_ns << "\nmapped " << mapped_ns
                            << "\nready " << wall_clock_ns() << "\n";
    }
};

// Allocated by attach_test_probes() and passed as user data through the callbacks; the step that
// ends the chain must call finish_probe(), which frees it.
struct Probe {
    std::string file;
    GtkWindow* window;
    nlohmann::json result = nlohmann::json::object();
    bool started = false;
};

// Runs in the loaded page: waits up to three seconds for the client to render into its root
// element, fetches the page's own URL again to read the response headers the scheme sent (the
// main resource's headers are not exposed for custom schemes), and checks that the policy is
// enforced by trying to run an inline script.
constexpr const char* kPageProbe =
    "const start = Date.now();"
    "let rootChildren = -1;"
    "while (true) {"
    "  const root = document.getElementById('root');"
    "  rootChildren = root ? root.childElementCount : -1;"
    "  if (rootChildren > 0 || Date.now() - start > 3000) break;"
    "  await new Promise(r => setTimeout(r, 50));"
    "}"
    "let csp = null, fetchError = null;"
    "try {"
    "  const response = await fetch(location.href, {cache: 'no-store'});"
    "  csp = response.headers.get('Content-Security-Policy');"
    "} catch (e) { fetchError = String(e); }"
    "window.__velmoraInlineRan = false;"
    "const inline = document.createElement('script');"
    "inline.textContent = 'window.__velmoraInlineRan = true;';"
    "(document.head || document.documentElement).appendChild(inline);"
    "return JSON.stringify({root_children: rootChildren, fetched_csp: csp, fetch_error: fetchError,"
    "                       inline_script_ran: window.__velmoraInlineRan});";

void finish_probe(Probe* probe) {
    // The temporary stream is closed at the end of this statement, so writing is over before the
    // window starts to close.
    std::ofstream(probe->file) << probe->result.dump(2) << "\n";
    gtk_window_close(probe->window);
    delete probe;
}

void on_page_probed(GObject* source, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &error);
    if (value && jsc_value_is_string(value)) {
        g_autofree gchar* text = jsc_value_to_string(value);
        probe->result.update(nlohmann::json::parse(text, nullptr, false));
    } else {
        // There is no value when the script threw or could not run; the failure is recorded and
        // the probe still finishes.
        probe->result["page_error"] = error ? error->message : "no result";
    }
    finish_probe(probe);
}

void on_body(GObject* source, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    gsize size = 0;
    g_autoptr(GError) error = nullptr;
    g_autofree guchar* bytes =
        webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &size, &error);
    if (bytes) {
        g_autofree gchar* sha = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes, size);
        probe->result["body_sha256"] = sha;
        probe->result["body_size"] = size;
    } else {
        probe->result["body_error"] = error ? error->message : "no data";
    }
    // The web view must be the window's direct child for this to find it.
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(probe->window));
    // The -1 marks the script as zero-terminated. It runs as the body of an async function, which
    // is why it can use await and return.
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), kPageProbe, -1, nullptr,
                                                   nullptr, nullptr, nullptr, on_page_probed,
                                                   probe);
}

void on_probe_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    // Only the first finished load is probed; a reload while the steps are running would otherwise
    // start a second chain on the same Probe.
    if (event != WEBKIT_LOAD_FINISHED || probe->started) return;
    probe->started = true;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    if (!response) {
        probe->result["error"] = "no main resource";
        finish_probe(probe);
        return;
    }
    probe->result["uri"] = webkit_uri_response_get_uri(response);
    probe->result["status"] = webkit_uri_response_get_status_code(response);
    const char* mime = webkit_uri_response_get_mime_type(response);
    probe->result["content_type"] = mime ? mime : "";
    webkit_web_resource_get_data(resource, nullptr, on_body, probe);
}

}  // namespace

void attach_test_probes(WebKitWebView* view, GtkWindow* window, const TestOptions& options) {
    if (options.ready_file) {
        auto* mark = new ReadyMark{*options.ready_file};
        // The window owns the mark and deletes it when its data is cleared; the signal handlers
        // below only borrow it.
        g_object_set_data_full(G_OBJECT(window), "velmora-ready-mark", mark,
                               [](gpointer p) { delete static_cast<ReadyMark*>(p); });
        g_signal_connect(window, "map-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer m) -> gboolean {
                             auto* mark = static_cast<ReadyMark*>(m);
                             if (!mark->mapped_ns) mark->mapped_ns = wall_clock_ns();
                             mark->update();
                             // FALSE lets the other handlers of the event run.
                             return FALSE;
                         }),
                         mark);
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer m) {
                             auto* mark = static_cast<ReadyMark*>(m);
                             if (event == WEBKIT_LOAD_COMMITTED && !mark->committed_ns)
                                 mark->committed_ns = wall_clock_ns();
                             // Later navigations leave the first load's moments in place.
                             if (event != WEBKIT_LOAD_FINISHED || mark->finished_ns) return;
                             mark->finished_ns = wall_clock_ns();
                             mark->update();
                         }),
                         mark);
    }
    if (options.probe_file) {
        auto* probe = new Probe{*options.probe_file, window};
        g_signal_connect(view, "load-changed", G_CALLBACK(on_probe_load), probe);
    }
}

#else

void attach_test_probes(WebKitWebView*, GtkWindow*, const TestOptions&) {}

#endif

}  // namespace velmora::app
