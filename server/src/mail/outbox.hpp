#pragma once
// The local mailer: each message becomes one JSON file in the outbox folder, written to a
// temporary name and renamed, so readers never see half a message.

#include <filesystem>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "mail/mailer.hpp"

namespace velmora::server::mail {

class OutboxMailer final : public Mailer {
public:
    OutboxMailer(std::filesystem::path directory, std::string from_address);
    void send(MailMessage message) override;
    bool send_now(const MailMessage& message) override;

private:
    bool write(const MailMessage& message);

    std::filesystem::path directory_;
    std::string from_address_;
    std::mutex mutex_;
};

// The messages of an outbox folder, newest first. Unreadable files are skipped.
std::vector<nlohmann::json> read_outbox(const std::filesystem::path& directory);

}  // namespace velmora::server::mail
