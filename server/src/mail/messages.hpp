#pragma once
// The texts of the auth service's e-mails. Each link message leads to the client's "/confirm"
// page, which shows what the link does and follows it only when the reader presses its button.

#include <string>

#include "mail/mailer.hpp"

namespace velmora::server::mail {

// kind: "signup", "recovery", "invite", "magiclink" or "email_change". `code` is the six-digit
// code that can be typed instead of following the link.
MailMessage link_message(const std::string& kind, const std::string& to, const std::string& link,
                         const std::string& code);

// Sent instead of a confirmation when someone signs up with an address that already has an
// account: the owner learns of it, the person signing up learns nothing.
MailMessage already_registered_message(const std::string& to, const std::string& sign_in_link);

// A notice the database queued for a person (a reminder, an announcement): the subject on one
// line, the plain-text body, and the link to open, escaped for the HTML part.
MailMessage notice_message(const std::string& kind, const std::string& to, const std::string& subject,
                           const std::string& body, const std::string& link);

// Escapes text for an HTML body.
std::string html_escape(const std::string& text);

}  // namespace velmora::server::mail
