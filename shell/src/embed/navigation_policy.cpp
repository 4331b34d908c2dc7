#include "embed/navigation_policy.hpp"

#include <string>

#include "embed/external_opener.hpp"
#include "lib/navigation.hpp"

namespace velmora::embed {
namespace {

const char* requested_uri(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Runs on the GUI thread for every navigation; it only classifies the URL and, for external
// links, starts the desktop's handler without waiting for it.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses keep WebKit's default handling
    }
    const std::string uri = requested_uri(decision) ? requested_uri(decision) : "";
    const auto verdict = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
                             ? navigation::decide(uri)
                             : navigation::decide_new_window(uri);
    switch (verdict) {
        case navigation::Decision::Allow:
            webkit_policy_decision_use(decision);
            break;
        case navigation::Decision::OpenExternally:
            open_detached(uri);
            webkit_policy_decision_ignore(decision);
            break;
        case navigation::Decision::Cancel:
            webkit_policy_decision_ignore(decision);
            break;
    }
    return TRUE;
}

}  // namespace

void attach_navigation_policy(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace velmora::embed
