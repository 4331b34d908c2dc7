/*
 * In test builds, runs a script from a file in the page once it has loaded and writes the script's
 * result to another file. Environment variables name both files, and without them nothing is
 * attached. In other builds the hook is an empty function, so callers need no condition of their
 * own.
 */
#include "embed/page_test_hook.hpp"

#include <string>

namespace velmora::embed {

#ifdef VELMORA_TEST_BUILD
namespace {

struct PageTest {
    std::string script;
    std::string result_file;
    bool every_load = false;  // also after later loads (a link handed in, a switch of server)
    bool ran = false;
};

// Replaces the whole file, so with every_load set it holds the latest result only.
void write_result(const std::string& file, const std::string& text) {
    g_file_set_contents(file.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
    auto* test = static_cast<PageTest*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) {
        // Errors go to the result file too, so whoever reads it sees a failure instead of waiting
        // for a result.
        write_result(test->result_file, std::string("script error: ") + error->message);
        return;
    }
    g_autofree char* text = jsc_value_to_string(value);
    write_result(test->result_file, text ? text : "");
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* test = static_cast<PageTest*>(data);
    if (event != WEBKIT_LOAD_FINISHED || (test->ran && !test->every_load)) return;
    // Set before the script starts, not when it ends, so a second load in the meantime does not
    // start it again unless every_load is set.
    test->ran = true;
    // The script is run as the body of an async function, so it hands over its result with return
    // and may await. The -1 means the text is null-terminated.
    webkit_web_view_call_async_javascript_function(view, test->script.c_str(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_script_done, test);
}

}  // namespace

void attach_page_test_hook(WebKitWebView* view) {
    const char* script_file = g_getenv("VELMORA_TEST_PAGE_SCRIPT");
    const char* result_file = g_getenv("VELMORA_TEST_PAGE_RESULT");
    if (!script_file || !result_file) return;
    g_autofree char* script = nullptr;
    // An unreadable script file leaves the view without the hook, and no result is written.
    if (!g_file_get_contents(script_file, &script, nullptr, nullptr)) return;
    // Lives as long as the process: the hook belongs to the one main view.
    auto* test = new PageTest{script, result_file, g_getenv("VELMORA_TEST_PAGE_SCRIPT_EVERY_LOAD") != nullptr};
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), test);
}
#else
void attach_page_test_hook(WebKitWebView*) {}
#endif

}  // namespace velmora::embed
