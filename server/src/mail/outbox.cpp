/*
 * Stores each message as a JSON file in a directory instead of mailing it, and reads such a
 * directory back. A message is written under a temporary name and then renamed, and read_outbox
 * looks only at finished names, so it does not pick up a half-written one. File names begin with
 * the time, which is what lets the reader order messages without opening them. Writes through one
 * mailer are serialised by its mutex.
 */
#include "mail/outbox.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

namespace velmora::server::mail {
namespace {

// sodium_bin2hex also writes a terminating zero, hence the extra character that is popped again: 4
// bytes need a buffer of 9 and give 8 digits.
std::string random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

}  // namespace

OutboxMailer::OutboxMailer(std::filesystem::path directory, std::string from_address)
    : directory_(std::move(directory)), from_address_(std::move(from_address)) {
    // sodium_init answers 1 when the library is already initialised, so only a negative value is a
    // failure. It has to come before randombytes_buf is used.
    if (sodium_init() < 0) std::abort();
}

// Has no way to report a failure to the caller; write() has logged it by then.
void OutboxMailer::send(MailMessage message) {
    (void)write(message);
}

bool OutboxMailer::send_now(const MailMessage& message) {
    return write(message);
}

bool OutboxMailer::write(const MailMessage& message) {
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

    // The name sorts by time, so the newest message is the last file.
    char prefix[32];
    // Zero padding to 20 digits makes text order equal to number order; unpadded, "10" would sort
    // before "9".
    std::snprintf(prefix, sizeof prefix, "%020lld", static_cast<long long>(micros));
    // The random part keeps two messages of the same microsecond apart, though their order is then
    // arbitrary.
    const std::string id = std::string(prefix) + "-" + random_hex(4);
    const nlohmann::json record = {
        {"id", id},         {"created_at", stamp},     {"from", from_address_},     {"to", message.to},
        {"subject", message.subject}, {"text", message.text}, {"html", message.html}, {"kind", message.kind},
        {"link", message.link},
    };
    std::lock_guard lock(mutex_);
    std::error_code error;
    // The error is not checked here: without the directory the file below cannot be opened, and
    // that is reported.
    std::filesystem::create_directories(directory_, error);
    const auto final_path = directory_ / (id + ".json");
    const auto temporary_path = directory_ / (id + ".json.tmp");
    {
        std::ofstream out(temporary_path, std::ios::binary | std::ios::trunc);
        // Invalid UTF-8 is replaced; by default dump() would throw on it.
        out << record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!out) {
            // The request that caused the message has already been answered; the outbox is a
            // local development aid, so a full disk is reported and the message dropped.
            std::cerr << "outbox: could not write a message to " << directory_ << "\n";
            std::filesystem::remove(temporary_path, error);
            return false;
        }
    }
    // Messages hold live sign-in links; only the server's own user may read them from disk.
    std::filesystem::permissions(temporary_path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 error);
    // The stream was closed at the end of its block, so its buffer has been written out before the
    // file gets its final name. Both names are in one directory, so the rename does not cross file
    // systems.
    std::filesystem::rename(temporary_path, final_path, error);
    if (error) {
        std::cerr << "outbox: could not store a message: " << error.message() << "\n";
        return false;
    }
    return true;
}

// Answers the newest message first. A missing directory gives an empty list, and an error while
// listing ends the listing but keeps the files found so far.
std::vector<nlohmann::json> read_outbox(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        // The extension of "x.json.tmp" is ".tmp", so temporary files are passed over.
        if (it->path().extension() == ".json") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(), std::greater<>());
    std::vector<nlohmann::json> messages;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        // With exceptions off, bad JSON comes back as a discarded value, and that file is skipped
        // without losing the rest.
        auto parsed = nlohmann::json::parse(content.str(), nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) messages.push_back(std::move(parsed));
    }
    return messages;
}

}  // namespace velmora::server::mail
