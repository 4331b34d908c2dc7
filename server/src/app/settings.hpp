#pragma once
// The server's settings: defaults from the checked-in local settings file (compiled in), then
// VELMORA_* environment variables, then command-line flags.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmora/result.hpp"

namespace velmora::server::app {

// How the marketplace takes payments. Off unless a payment provider is configured in full (live)
// or the local test checkout is asked for by name (test), so a server never hands out paid
// resources for nothing without its operator having said so.
enum class PaymentsMode { Off, Test, Live };

// "off", "test" or "live": the name the settings, the start-up line and the clients use.
const char* payments_mode_name(PaymentsMode mode);

struct ServeSettings {
    unsigned short port = 54321;
    std::string listen_address = "127.0.0.1";
    std::filesystem::path data_dir;
    std::optional<std::string> database_url;
    std::optional<std::filesystem::path> extra_migrations;
    // Stored files; default <data_dir>/storage. Several servers on one database share one folder.
    std::optional<std::filesystem::path> storage_dir;
    // Addresses of the reverse proxies in front, whose X-Forwarded-For is believed.
    std::vector<std::string> trusted_proxies;
    std::filesystem::path sql_dir;     // holds bootstrap/ and migrations/
    std::filesystem::path client_dir;  // the client's web build
    std::filesystem::path site_dir;    // the public site's pages
    std::string publishable_key;
    // The address clients reach this server at (links in mail, the token issuer, payment return
    // pages): behind a reverse proxy, the proxy's https address. Default: the listening origin.
    std::optional<std::string> public_url;
    std::string site_url;
    std::string hosted_client_url;
    std::string development_url;
    std::optional<std::string> jwt_secret;  // from the environment only; else the data directory's
    std::size_t pool_size = 10;
    std::size_t max_body_bytes = 8 * 1024 * 1024;
    // Storage uploads: a 100 MiB marketplace file and its form encoding.
    std::size_t max_upload_bytes = 100 * 1024 * 1024 + 64 * 1024;
    // The writing assistant's language model (an OpenAI-compatible chat endpoint); without a
    // base URL the assistant answers that it is not configured.
    std::optional<std::string> ai_base_url;
    std::string ai_model;
    std::optional<std::filesystem::path> ai_api_key_file;
    std::optional<std::string> ai_api_key;  // from the environment only
    std::size_t ai_timeout_seconds = 30;
    std::size_t ai_max_input_chars = 20000;
    std::size_t ai_calls_per_window = 30;
    std::size_t ai_window_seconds = 3600;
    std::optional<std::size_t> ai_max_concurrent;  // default: half the request workers
    // Marketplace payments: --payments off|test|live (VELMORA_PAYMENTS). Live needs all three
    // provider settings; the two secrets come from the environment only and are never logged.
    PaymentsMode payments_mode = PaymentsMode::Off;
    std::string payments_secret_key;      // VELMORA_PAYMENTS_SECRET_KEY
    std::string payments_webhook_secret;  // VELMORA_PAYMENTS_WEBHOOK_SECRET
    std::string payments_api_url;         // --payments-api-url, VELMORA_PAYMENTS_API_URL
};

struct CreateUserCommand {
    std::string email;
    std::string password;
    nlohmann::json metadata = nlohmann::json::object();
};

struct Command {
    enum class Kind { Serve, CreateUser, GrantModerator, RevokeModerator, Backup, Restore, Help };
    Kind kind = Kind::Serve;
    ServeSettings settings;
    CreateUserCommand create_user;
    std::string moderator_email;           // grant-moderator / revoke-moderator
    std::filesystem::path backup_folder;  // backup DIR, restore DIR
};

// `environment` looks a name up (getenv in the program, a table in tests).
using EnvironmentLookup = std::optional<std::string> (*)(const char* name);

Result<Command, std::string> parse_command_line(const std::vector<std::string>& arguments, EnvironmentLookup environment);

// The default data directory: a system folder for root (whose home the database user cannot
// reach), else the user's data folder.
std::filesystem::path default_data_dir(EnvironmentLookup environment, bool root);

extern const char* const kUsage;

}  // namespace velmora::server::app
