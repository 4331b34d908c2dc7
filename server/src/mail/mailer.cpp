/*
 * Chooses the mail transport once from the settings; SMTP settings with an empty url count as not
 * configured and fall back to the outbox.
 */
#include "mail/mailer.hpp"

#include "mail/outbox.hpp"
#include "mail/smtp.hpp"

namespace velmora::server::mail {

std::unique_ptr<Mailer> make_mailer(const MailSettings& settings) {
    if (settings.smtp && !settings.smtp->url.empty()) {
        return std::make_unique<SmtpMailer>(*settings.smtp, settings.from_address);
    }
    return std::make_unique<OutboxMailer>(settings.outbox_directory, settings.from_address);
}

}  // namespace velmora::server::mail
