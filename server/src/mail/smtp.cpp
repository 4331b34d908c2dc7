/*
 * Builds MIME messages and hands them to an SMTP server through libcurl. Queued mail passes from
 * the caller through a bounded deque to one worker thread, while immediate mail runs the same
 * delivery code on the caller's thread. The mutex guards the queue and the stop flag; the settings
 * and sender address do not change after construction, so deliveries read them without a lock.
 * Destruction sets the flag, wakes the worker and joins it.
 */
#include "mail/smtp.hpp"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>

#include <cstring>
#include <iostream>
#include <memory>

namespace velmora::server::mail {
namespace {

constexpr std::size_t kMaxQueued = 1000;

struct PayloadCursor {
    const std::string* text;
    std::size_t offset = 0;
};

// libcurl calls this repeatedly until it returns 0, which marks the end of the upload. The cursor
// carries the offset between calls: 100 bytes with room for 64 go out as 64, 36, then 0.
size_t read_payload(char* buffer, size_t size, size_t count, void* user) {
    auto* cursor = static_cast<PayloadCursor*>(user);
    const auto room = size * count;
    const auto left = cursor->text->size() - cursor->offset;
    const auto n = std::min(room, left);
    std::memcpy(buffer, cursor->text->data() + cursor->offset, n);
    cursor->offset += n;
    return n;
}

// The bare address inside "Name <address>", or the whole text.
std::string bare_address(const std::string& address) {
    const auto open = address.find('<');
    const auto close = address.find('>', open);
    if (open == std::string::npos || close == std::string::npos) return address;
    return address.substr(open + 1, close - open - 1);
}

// Header values must not carry line breaks, or a recipient could add headers of their own.
std::string header_value(std::string text) {
    for (auto& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// A subject with letters beyond ASCII travels as RFC 2047 encoded words of UTF-8 in base64,
// each at most 75 characters, on folded lines; whole characters only in each word.
std::string encoded_subject(const std::string& subject) {
    const bool ascii = std::all_of(subject.begin(), subject.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return subject;
    std::string out;
    std::size_t begin = 0;
    while (begin < subject.size()) {
        // 45 bytes become exactly 60 base64 characters without padding; the 12 characters of
        // "=?UTF-8?B?" and "?=" bring a word to 72, under the limit of 75.
        std::size_t end = std::min(begin + 45, subject.size());
        // Never split a character: step back to the start of the one that would be cut.
        while (end < subject.size() && end > begin && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) --end;
        // Only a long run of UTF-8 continuation bytes, which is not valid text, steps back this
        // far. Cutting at 45 anyway keeps the outer loop moving forward.
        if (end == begin) end = std::min(begin + 45, subject.size());
        const auto chunk = subject.substr(begin, end - begin);
        std::string base64(sodium_base64_ENCODED_LEN(chunk.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(base64.data(), base64.size(), reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        // The encoded length counts the terminating NUL (61 for a full chunk), which must not end
        // up in the header.
        base64.resize(std::strlen(base64.c_str()));
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64 + "?=";
        begin = end;
    }
    return out;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string smtp_payload(const MailMessage& message, const std::string& from_address, const std::string& boundary) {
    std::string out;
    out += "From: " + header_value(from_address) + "\r\n";
    out += "To: " + header_value(message.to) + "\r\n";
    // The line breaks are removed before encoding, because the encoder adds its own CRLF and space
    // to fold long subjects, and those must survive.
    out += "Subject: " + encoded_subject(header_value(message.subject)) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n" + message.text + "\r\n";
    out += "--" + boundary + "\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n" + message.html + "\r\n";
    out += "--" + boundary + "--\r\n";
    return out;
}

SmtpMailer::SmtpMailer(SmtpSettings settings, std::string from_address)
    : settings_(std::move(settings)), from_address_(std::move(from_address)) {
    // Global setup comes before the worker starts, since it is not safe in every libcurl build to
    // run it beside other libcurl calls.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    worker_ = std::thread([this] { run(); });
}

SmtpMailer::~SmtpMailer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SmtpMailer::send(MailMessage message) {
    std::lock_guard lock(mutex_);
    // A full queue drops the new message and keeps the older ones; the caller learns nothing, only
    // the log does.
    if (queue_.size() >= kMaxQueued) {
        std::cerr << "mail: the SMTP queue is full; a message was dropped\n";
        return;
    }
    queue_.push_back(std::move(message));
    wake_.notify_one();
}

bool SmtpMailer::send_now(const MailMessage& message) {
    return deliver(message);
}

void SmtpMailer::run() {
    for (;;) {
        MailMessage message;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tests the queue rather than the flag, so after a stop the remaining messages are
            // still tried one by one, and the destructor's join waits for them.
            if (queue_.empty()) return;
            message = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs with the mutex released, so send() can queue more while a delivery waits on the
        // network. A failed message is not queued again.
        if (!deliver(message)) std::cerr << "mail: could not deliver a \"" << message.kind << "\" message\n";
    }
}

bool SmtpMailer::deliver(const MailMessage& message) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return false;
    const auto payload = smtp_payload(message, from_address_, "velmora-part-boundary");
    // libcurl keeps plain pointers to the cursor and the recipient list, so they and the payload
    // must live until curl_easy_perform returns.
    PayloadCursor cursor{&payload};
    std::unique_ptr<curl_slist, SlistDeleter> recipients(curl_slist_append(nullptr, bare_address(message.to).c_str()));
    const auto from = bare_address(from_address_);
    curl_easy_setopt(curl.get(), CURLOPT_URL, settings_.url.c_str());
    if (!settings_.username.empty()) {
        curl_easy_setopt(curl.get(), CURLOPT_USERNAME, settings_.username.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, settings_.password.c_str());
    }
    curl_easy_setopt(curl.get(), CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, read_payload);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &cursor);
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    return curl_easy_perform(curl.get()) == CURLE_OK;
}

}  // namespace velmora::server::mail
