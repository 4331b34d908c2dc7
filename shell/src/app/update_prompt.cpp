/*
 * Shows the update question on the GUI thread while the caller holds a future for the answer.
 * ask_to_update() allocates a request and hands it to the main loop, where show_prompt() builds
 * the dialog. A click goes through on_response(), which settles the promise and destroys the
 * dialog; the destroy signal then reaches on_destroy(), the one place that frees the request.
 */
#include "app/update_prompt.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "app/windows.hpp"
#include "lib/app_config.hpp"

namespace velmora::app {
namespace {

struct PromptRequest {
    std::string text;
    std::optional<std::string> scripted_answer;
    std::promise<bool> answer;
    bool answered = false;

    // A promise can be set only once and throws on a second attempt. After a click the destroy
    // handler settles again with false, and the flag turns that call into a no-op.
    void settle(bool accepted) {
        if (answered) return;
        answered = true;
        answer.set_value(accepted);
    }
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
    static_cast<PromptRequest*>(data)->settle(response == GTK_RESPONSE_ACCEPT);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A dialog that goes away without an answer (its parent destroyed at exit) counts as "Later",
// so the waiting task always hears back. Also frees the request.
void on_destroy(GtkWidget*, gpointer data) {
    std::unique_ptr<PromptRequest> request(static_cast<PromptRequest*>(data));
    request->settle(false);
}

gboolean show_prompt(gpointer data) {
    auto* request = static_cast<PromptRequest*>(data);
    GtkWindow* parent = find_window(config::kMainWindowLabel);
    if (parent) gtk_widget_show(GTK_WIDGET(parent));

    // The text goes through "%s", so a percent sign in a version is not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", request->text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Update available");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Update now", GTK_RESPONSE_ACCEPT, "Later",
                           GTK_RESPONSE_REJECT, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), request);
    gtk_widget_show(dialog);

    if (request->scripted_answer) {
        // Only the exact text "update now" accepts; "later" and anything else rejects.
        const int response =
            *request->scripted_answer == "update now" ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_REJECT;
        // The extra reference keeps the dialog's memory valid until the timer fires, even if the
        // dialog is destroyed within those 200 ms.
        g_timeout_add(
            200,
            +[](gpointer d) -> gboolean {
                auto* pending = static_cast<std::pair<GtkWidget*, int>*>(d);
                gtk_dialog_response(GTK_DIALOG(pending->first), pending->second);
                g_object_unref(pending->first);
                delete pending;
                return G_SOURCE_REMOVE;
            },
            new std::pair<GtkWidget*, int>(GTK_WIDGET(g_object_ref(dialog)), response));
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

std::future<bool> ask_to_update(const std::string& version, const std::string& current_version,
                                std::optional<std::string> scripted_answer) {
    auto* request = new PromptRequest;
    request->text = "Velmora " + version + " is available (you have " + current_version +
                    "). Install it now? Velmora will restart.";
    request->scripted_answer = std::move(scripted_answer);
    // Taken before the hand-over, because the GUI thread may free the request as soon as it has
    // it.
    auto answer = request->answer.get_future();
    // Window and dialog calls belong to the GUI thread; the request is handed to its loop.
    g_main_context_invoke(nullptr, show_prompt, request);
    return answer;
}

}  // namespace velmora::app
