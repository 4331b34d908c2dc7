#pragma once
// Sends mail over SMTP (libcurl) from one background thread, so that a slow or unreachable
// mail server never delays an answer. Messages still queued at shutdown get a short grace
// period and are then dropped.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "mail/mailer.hpp"

namespace velmora::server::mail {

class SmtpMailer final : public Mailer {
public:
    SmtpMailer(SmtpSettings settings, std::string from_address);
    ~SmtpMailer() override;
    SmtpMailer(const SmtpMailer&) = delete;
    SmtpMailer& operator=(const SmtpMailer&) = delete;

    void send(MailMessage message) override;
    // Delivers on the calling thread, waiting for the mail server's answer.
    bool send_now(const MailMessage& message) override;

private:
    void run();
    bool deliver(const MailMessage& message);

    SmtpSettings settings_;
    std::string from_address_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<MailMessage> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

// The RFC 5322 text of a message: headers and a multipart/alternative body.
std::string smtp_payload(const MailMessage& message, const std::string& from_address, const std::string& boundary);

}  // namespace velmora::server::mail
