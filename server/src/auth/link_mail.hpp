#pragma once
// Issuing an e-mail link: the PKCE flow (when the client sent a challenge), the single-use
// token, the "sent at" stamp and the message, queued until the transaction commits.

#include <optional>
#include <string>
#include <vector>

#include "auth/auth_context.hpp"
#include "auth/pkce.hpp"
#include "db/database.hpp"
#include "mail/mailer.hpp"

namespace velmora::server::auth {

struct LinkMailRequest {
    std::string user_id;
    std::string address;  // where the message goes
    std::string type;     // "signup", "recovery", "email_change", …
    std::optional<PkceChallenge> pkce;
    std::string redirect_to;
};

Result<void, AuthError> queue_link_mail(AuthContext& context, Transaction& tx, const LinkMailRequest& link,
                                        std::vector<mail::MailMessage>& outgoing);

}  // namespace velmora::server::auth
