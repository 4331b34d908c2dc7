/*
 * Prepares one link message inside the caller's transaction. The flow state comes first because
 * the token takes its id, and the message comes last because it needs the token's link and code.
 * Any failed step returns before anything is added to `outgoing`, and the caller does the sending.
 */
#include "auth/link_mail.hpp"

#include "auth/email_tokens.hpp"
#include "auth/user_store.hpp"
#include "mail/messages.hpp"

namespace velmora::server::auth {

Result<void, AuthError> queue_link_mail(AuthContext& context, Transaction& tx, const LinkMailRequest& link,
                                        std::vector<mail::MailMessage>& outgoing) {
    std::optional<std::string> flow_state_id;
    if (link.pkce) {
        // Only the flow state uses the name "email/signup"; the token, stamp and message keep
        // plain "signup".
        auto flow = create_flow_state(tx, link.user_id, *link.pkce, link.type == "signup" ? "email/signup" : link.type);
        if (!flow) return fail(flow.error());
        flow_state_id = *flow;
    }
    auto token = issue_email_token(tx, link.user_id, link.type, link.address, flow_state_id, link.redirect_to,
                                   context.settings.email_link_lifetime_seconds);
    if (!token) return fail(token.error());
    if (auto stamped = stamp_mail_sent(tx, link.user_id, link.type); !stamped) return fail(stamped.error());
    outgoing.push_back(mail::link_message(link.type, link.address,
                                          context.confirm_link(token->link_token, link.type, link.redirect_to),
                                          token->code));
    return {};
}

}  // namespace velmora::server::auth
