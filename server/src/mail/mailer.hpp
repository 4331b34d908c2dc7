#pragma once
// Outgoing e-mail. Sending never blocks or fails the request that caused it: implementations
// either write the message quickly (the outbox) or queue it for a background sender (SMTP).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmora::server::mail {

struct MailMessage {
    std::string to;
    std::string subject;
    std::string text;  // plain-text body
    std::string html;  // HTML body
    std::string kind;  // "signup", "recovery", "invite", "email_change", "already_registered", …
    std::string link;  // the message's main link, when it has one (tests follow it)
};

class Mailer {
public:
    virtual ~Mailer() = default;
    virtual void send(MailMessage message) = 0;
    // Sends the message before returning and answers whether it was accepted, for a caller
    // that keeps the message and tries again later when it was not (the mail queue job). The
    // default hands it to send() and answers true.
    virtual bool send_now(const MailMessage& message) {
        send(message);
        return true;
    }
};

struct SmtpSettings {
    std::string url;  // "smtp://host:587" or "smtps://host:465"
    std::string username;
    std::string password;
};

struct MailSettings {
    std::string from_address = "Velmora <no-reply@velmora.local>";
    std::filesystem::path outbox_directory;  // <data dir>/outbox
    std::optional<SmtpSettings> smtp;        // when set, mail goes out over SMTP instead
};

// The outbox when no SMTP server is configured, else an SMTP sender.
std::unique_ptr<Mailer> make_mailer(const MailSettings& settings);

}  // namespace velmora::server::mail
