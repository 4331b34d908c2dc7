#include "embed/bridge.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "embed/desktop_notifier.hpp"
#include "embed/external_opener.hpp"
#include "embed/server_connection.hpp"
#include "lib/bridge_command.hpp"

namespace velmora::embed {
namespace {

// The shell's answer always resolves the message's promise with { ok, value | error }; the
// object then turns a refusal into a rejection with the error text, so the page sees a plain
// string rather than an engine-specific error object.
constexpr const char* kBridgeScript = R"JS(
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.velmora;
  if (!channel || window.__VELMORA__) return;
  const post = channel.postMessage.bind(channel);
  const invoke = (cmd, args) =>
    Promise.resolve()
      .then(() => post({ cmd, args: args === undefined ? {} : args }))
      .then(
        (reply) => (reply && reply.ok ? reply.value : Promise.reject(reply ? reply.error : 'no reply')),
        (error) => Promise.reject(error instanceof Error ? error.message : String(error)));
  Object.defineProperty(window, '__VELMORA__', {
    value: Object.freeze({ core: Object.freeze({ invoke }) }),
  });
})();
)JS";

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const nlohmann::json& outcome) {
    g_autoptr(JSCValue) value = jsc_value_new_from_json(context, outcome.dump().c_str());
    webkit_script_message_reply_return_value(reply, value);
}

void resolve(WebKitScriptMessageReply* reply, JSCContext* context) {
    answer(reply, context, {{"ok", true}, {"value", nullptr}});
}

void reject(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& error) {
    answer(reply, context, {{"ok", false}, {"error", error}});
}

void run_open_external(const bridge::OpenExternal& command, WebKitScriptMessageReply* reply,
                       JSCContext* context) {
    auto target = bridge::external_target(command.url, server_connection().api_url());
    if (!target) return reject(reply, context, target.error());
    // The reply and context are kept until the launcher reports back.
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    open_with_outcome(*target, [reply, context](std::string error) {
        if (error.empty())
            resolve(reply, context);
        else
            reject(reply, context, error);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
}

// Both server commands read the address's discovery document first; the page learns the
// server's version and features from the answer, or the problem's name from the refusal.
void run_server_command(std::string address, bool use, WebKitScriptMessageReply* reply, JSCContext* context) {
    if (use && server_connection().locked()) {
        return reject(reply, context, std::string(backend::problem_name(backend::Problem::Locked)));
    }
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    server_connection().check(address, [use, reply, context](ServerCheck outcome) {
        if (!outcome) {
            reject(reply, context, std::string(backend::problem_name(outcome.error())));
        } else if (!use) {
            answer(reply, context, {{"ok", true}, {"value", {{"server", outcome->address}, {"version", outcome->version}}}});
        } else if (auto used = server_connection().use(*outcome); !used) {
            reject(reply, context, std::string(backend::problem_name(used.error())));
        } else {
            resolve(reply, context);
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer view) {
    JSCContext* context = jsc_value_get_context(message);
    // The bridge object exists in every page, but only the bundle's own pages may use it; the
    // check reads the page's address here, in the shell, where the page cannot forge it.
    const char* page_uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
    if (!bridge::may_use_bridge(page_uri ? page_uri : "")) {
        reject(reply, context, "commands are not available to this page");
        return TRUE;
    }
    g_autofree char* json = jsc_value_to_json(message, 0);
    auto command = bridge::parse_message(json ? json : "");
    if (!command) {
        reject(reply, context, command.error());
        return TRUE;
    }
    if (auto* open = std::get_if<bridge::OpenExternal>(&*command)) {
        run_open_external(*open, reply, context);
    } else if (auto* check = std::get_if<bridge::CheckServer>(&*command)) {
        run_server_command(check->address, false, reply, context);
    } else if (auto* use = std::get_if<bridge::UseServer>(&*command)) {
        run_server_command(use->address, true, reply, context);
    } else {
        auto sent = send_notification(std::get<bridge::Notify>(*command));
        if (sent)
            resolve(reply, context);
        else
            reject(reply, context, sent.error());
    }
    return TRUE;
}

// The page's backend settings, read by the client before it starts (window.__VELMORA_SERVER__).
// A later call replaces the script an earlier one added.
void add_server_settings_script(WebKitUserContentManager* manager) {
    static WebKitUserScript* current = nullptr;
    if (current) {
        webkit_user_content_manager_remove_script(manager, current);
        webkit_user_script_unref(current);
    }
    const std::string source = server_connection().page_script();
    current = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, current);
}

}  // namespace

void attach_bridge(WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    // WARNING: this handler is the page's only way into the shell. Every message is outside
    // input: it is checked for the calling page's origin, its shape, its types and a known
    // command before anything runs. Never add a command that reads or writes files, runs
    // programs or reaches other services without the same checks and a review.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, kBridgeHandlerName, nullptr);
    g_signal_connect_object(manager, "script-message-with-reply-received::velmora",
                            G_CALLBACK(on_message), view, G_CONNECT_DEFAULT);

    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    add_server_settings_script(manager);

    // After a switch of server, the page starts again from its entry with the new settings.
    server_connection().on_change([manager, view] {
        add_server_settings_script(manager);
        webkit_web_view_load_uri(view, std::string(config::kEntryUrl).c_str());
    });
}

}  // namespace velmora::embed
