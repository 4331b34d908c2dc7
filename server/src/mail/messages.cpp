/*
 * Composes the e-mails as MailMessage values with a plain-text and an HTML part, and sends nothing
 * itself. The text part carries values as they are, while values put into the HTML part go through
 * html_escape before html_page wraps them. Link messages take their wording from a table by kind;
 * notices bring their own subject and body.
 */
#include "mail/messages.hpp"

namespace velmora::server::mail {
namespace {

// Points at string literals, so copies stay valid for the life of the program.
struct LinkTexts {
    const char* subject;
    const char* intro;
    const char* action;
};

LinkTexts texts_for(const std::string& kind) {
    if (kind == "recovery") {
        return {"Reset your Velmora password", "Someone asked to reset the password of your Velmora account.",
                "Choose a new password"};
    }
    if (kind == "invite") {
        return {"You're invited to Velmora", "You have been invited to create a Velmora account.", "Accept invitation"};
    }
    if (kind == "magiclink") return {"Your Velmora sign-in link", "Use this link to sign in to Velmora.", "Sign in"};
    if (kind == "email_change") {
        return {"Confirm your new email address", "Confirm that this address should be used for your Velmora account.",
                "Confirm the change"};
    }
    // Reached for "signup" and also for a kind not listed above, so a new kind needs its own
    // branch or it gets the confirmation wording.
    return {"Confirm your email for Velmora", "One more step to finish setting up your Velmora account.",
            "Confirm my email"};
}

// Inserts the body as it is: callers must escape values first and add their own tags.
std::string html_page(const std::string& body) {
    return "<!doctype html><html><body style=\"font-family:sans-serif;max-width:36em\">" + body + "</body></html>";
}

}  // namespace

std::string html_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the "&" of an added entity is not escaped again: "a<b & c"
    // becomes "a&lt;b &amp; c". Both quote characters are covered because links are placed inside
    // a quoted attribute.
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

MailMessage link_message(const std::string& kind, const std::string& to, const std::string& link,
                         const std::string& code) {
    const auto texts = texts_for(kind);
    MailMessage message;
    message.to = to;
    message.kind = kind;
    message.link = link;
    message.subject = texts.subject;
    message.text = std::string(texts.intro) + "\n\n" + texts.action + ": " + link + "\n\nOr enter this code: " + code +
                   "\n\nThe link works once and expires after an hour. If you did not ask for this, ignore this "
                   "email.\n";
    // Escaping the link keeps a quote from ending the href. A query such as "?a=1&b=2" is written
    // with "&amp;", which the mail reader turns back into "&".
    message.html = html_page("<p>" + html_escape(texts.intro) + "</p><p><a href=\"" + html_escape(link) + "\">" +
                             html_escape(texts.action) + "</a></p><p>Or enter this code: <strong>" + html_escape(code) +
                             "</strong></p><p>The link works once and expires after an hour. If you did not ask "
                             "for this, ignore this email.</p>");
    return message;
}

MailMessage already_registered_message(const std::string& to, const std::string& sign_in_link) {
    MailMessage message;
    message.to = to;
    message.kind = "already_registered";
    message.link = sign_in_link;
    message.subject = "You already have a Velmora account";
    const std::string intro =
        "Someone tried to create a Velmora account with this email address, which already has one. If it was you, "
        "sign in instead, or use \"Forgot password\" on the sign-in page. If it was not you, you can ignore this email.";
    message.text = intro + "\n\nSign in: " + sign_in_link + "\n";
    // The intro is escaped although it is fixed text, because it contains double quotes.
    message.html = html_page("<p>" + html_escape(intro) + "</p><p><a href=\"" + html_escape(sign_in_link) +
                             "\">Sign in</a></p>");
    return message;
}

MailMessage notice_message(const std::string& kind, const std::string& to, const std::string& subject,
                           const std::string& body, const std::string& link) {
    MailMessage message;
    message.to = to;
    message.kind = kind;
    message.link = link;
    // A subject is one header line: line breaks and other control characters become spaces.
    for (const char c : subject) {
        // "Hi\r\nthere" becomes "Hi", two spaces, "there". Without the cast, bytes of UTF-8
        // letters could be negative and would be replaced as well.
        message.subject += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    }
    message.text = body + "\n";
    std::string paragraphs = "<p>";
    // The body is escaped before the tags are added; the other way round, the "<br>" tags would
    // show as text. "a<b\r\nc" gives "a&lt;b<br>c": the line feed makes the break and the carriage
    // return is dropped.
    for (const char c : html_escape(body)) {
        if (c == '\n') {
            paragraphs += "<br>";
        } else if (c != '\r') {
            paragraphs += c;
        }
    }
    paragraphs += "</p>";
    // Both parts get the link or neither does.
    if (!link.empty()) {
        message.text += "\nOpen Velmora: " + link + "\n";
        paragraphs += "<p><a href=\"" + html_escape(link) + "\">Open Velmora</a></p>";
    }
    message.html = html_page(paragraphs);
    return message;
}

}  // namespace velmora::server::mail
