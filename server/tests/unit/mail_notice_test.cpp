// Notices the database queues for people: texts escaped for the HTML part, subjects on one line,
// and subjects beyond ASCII encoded for the SMTP header so that they arrive whole.

#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>
#include <string>

#include "mail/messages.hpp"
#include "mail/smtp.hpp"

namespace velmora::server {
namespace {

TEST(NoticeMessage, EscapesTheBodyAndLinkAndKeepsTheSubjectOnOneLine) {
    auto message = mail::notice_message("signup_announcement", "ana@example.org", "Sign-up: <Zoo>\r\nBcc: x@example.org",
                                        "Room <7> & Co: \"Zoo\"\nOpen Velmora.", "http://127.0.0.1:54321/signups");
    EXPECT_EQ(message.subject, "Sign-up: <Zoo>  Bcc: x@example.org");
    EXPECT_NE(message.html.find("<p>Room &lt;7&gt; &amp; Co: &quot;Zoo&quot;<br>Open Velmora.</p>"), std::string::npos) << message.html;
    EXPECT_NE(message.html.find("<a href=\"http://127.0.0.1:54321/signups\">Open Velmora</a>"), std::string::npos);
    EXPECT_EQ(message.text, "Room <7> & Co: \"Zoo\"\nOpen Velmora.\n\nOpen Velmora: http://127.0.0.1:54321/signups\n");
    EXPECT_EQ(message.link, "http://127.0.0.1:54321/signups");
}

std::string decoded_subject(const std::string& payload) {
    const auto from = payload.find("Subject: ");
    const auto end = payload.find("\r\nMIME-Version");
    std::string field = payload.substr(from + 9, end - from - 9);
    std::string text;
    const std::regex word("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]+)\\?=");
    for (std::sregex_iterator it(field.begin(), field.end(), word), last; it != last; ++it) {
        const std::string base64 = (*it)[1];
        EXPECT_LE(it->str().size(), 75u);
        std::string bytes(base64.size(), '\0');
        std::size_t length = 0;
        EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), base64.c_str(), base64.size(),
                                    nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
                  0);
        text += bytes.substr(0, length);
    }
    return text;
}

TEST(SmtpPayload, SubjectsBeyondAsciiAreEncodedWordsThatDecodeWhole) {
    ASSERT_GE(sodium_init(), 0);
    mail::MailMessage message;
    message.to = "ana@example.org";
    message.subject = "Conferencias: reunión de otoño — المؤتمرات والاجتماعات الخاصة بالصف الثاني عشر";
    message.text = "x";
    message.html = "x";
    const auto payload = mail::smtp_payload(message, "Velmora <no-reply@velmora.local>", "b");
    EXPECT_EQ(decoded_subject(payload), message.subject);
    EXPECT_EQ(payload.find("reunión"), std::string::npos) << "no raw 8-bit text in the header";

    message.subject = "Reminder: Fall talks\r\nBcc: x@example.org";
    const auto plain = mail::smtp_payload(message, "Velmora <no-reply@velmora.local>", "b");
    EXPECT_NE(plain.find("Subject: Reminder: Fall talks  Bcc: x@example.org\r\n"), std::string::npos);
    EXPECT_EQ(plain.find("\r\nBcc:"), std::string::npos);
}

}  // namespace
}  // namespace velmora::server
