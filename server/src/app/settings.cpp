/*
 * Turns the command line, the environment and an optional JSON settings file into one Command.
 * Built-in defaults are set first, then the file, the environment and the flags are applied in
 * that order, so a later source overwrites an earlier one. All three go through the same table of
 * options, whose setters check a value and store it in the settings. What depends on several
 * settings at once, such as the payments mode or the links that follow the public address, is
 * worked out only after the last flag has been read. The first error ends the parsing and is
 * returned as text.
 */
#include "app/settings.hpp"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <functional>

namespace velmora::server::app {

// Nothing ties this text to the option table in parse_command_line, so a new option or a changed
// limit has to be entered here as well.
const char* const kUsage =
    "usage: velmora-server [serve] [--port N] [--data-dir DIR] [--database-url URL]\n"
    "                      [--extra-migrations DIR] [--client-dir DIR] [--site-dir DIR]\n"
    "                      [--publishable-key KEY] [--pool-size N] [--storage-dir DIR]\n"
    "                      [--trusted-proxies ADDRESSES] [--public-url URL] [--listen-address IP]\n"
    "                      [--config FILE]\n"
    "       velmora-server create-user --email ADDRESS --password PASSWORD|- [--data JSON]\n"
    "                      [--data-dir DIR] [--database-url URL]\n"
    "       velmora-server grant-moderator|revoke-moderator EMAIL [--data-dir DIR] [--database-url URL]\n"
    "       velmora-server backup DIR [--data-dir DIR] [--database-url URL] [--storage-dir DIR]\n"
    "       velmora-server restore DIR [--data-dir DIR] [--database-url URL] [--storage-dir DIR]\n"
    "                      (the database, stored files and signing secret at one point; restore needs\n"
    "                      an empty database and storage folder, and the server stopped)\n"
    "--config FILE (VELMORA_CONFIG): settings as a JSON object keyed by the long options, such as\n"
    "{\"port\": 54321, \"public-url\": \"https://velmora.example\"}; the environment and flags override it.\n"
    "Environment: VELMORA_LISTEN_ADDRESS, VELMORA_PORT, VELMORA_DATA_DIR, VELMORA_DATABASE_URL, VELMORA_EXTRA_MIGRATIONS,\n"
    "VELMORA_CLIENT_DIR, VELMORA_SITE_DIR, VELMORA_PUBLISHABLE_KEY, VELMORA_SITE_URL,\n"
    "VELMORA_HOSTED_CLIENT_URL, VELMORA_DEVELOPMENT_URL, VELMORA_JWT_SECRET, VELMORA_POOL_SIZE,\n"
    "VELMORA_MAX_BODY_BYTES (the largest request body), VELMORA_MAX_UPLOAD_BYTES (the largest storage\n"
    "upload body, and so the largest stored file),\n"
    "VELMORA_JOB_<NAME>_INTERVAL (seconds between runs of a scheduled job, or off),\n"
    "VELMORA_STORAGE_DIR (stored files; default DATA_DIR/storage; servers sharing a database share it),\n"
    "VELMORA_TRUSTED_PROXIES (--trusted-proxies: comma-separated addresses of the reverse proxies in front,\n"
    "whose X-Forwarded-For names the client),\n"
    "VELMORA_PUBLIC_URL (--public-url: the address clients reach the server at, such as the reverse proxy's\n"
    "https address; the base of every link the server writes; default: its own listening address).\n"
    "--database-url takes a postgresql:// URL or a keyword string (host=... dbname=...).\n"
    "Writing assistant: --ai-base-url URL (VELMORA_AI_BASE_URL; an OpenAI-compatible endpoint, https unless on\n"
    "this machine; without it the assistant answers that it is not configured), --ai-model NAME (VELMORA_AI_MODEL),\n"
    "--ai-api-key-file FILE (VELMORA_AI_API_KEY_FILE) or VELMORA_AI_API_KEY, --ai-timeout-seconds N (30),\n"
    "--ai-max-input-chars N (20000), --ai-calls-per-window N (30), --ai-window-seconds N (3600),\n"
    "--ai-max-concurrent N (half the pool size) - each also as VELMORA_AI_* in upper case.\n"
    "Marketplace payments: --payments off|test|live (VELMORA_PAYMENTS). Live takes real payments and needs\n"
    "VELMORA_PAYMENTS_SECRET_KEY, VELMORA_PAYMENTS_WEBHOOK_SECRET and --payments-api-url (VELMORA_PAYMENTS_API_URL);\n"
    "it is the default when they are set. Without them paid listings are off. Test serves local test payment\n"
    "pages on which no money moves, for development and tests only.\n";

// Gives back the same words that --payments accepts. The switch has no default, which lets a
// compiler warn when a new mode is not handled; the return after it covers a value outside the
// enumerators.
const char* payments_mode_name(PaymentsMode mode) {
    switch (mode) {
        case PaymentsMode::Off: return "off";
        case PaymentsMode::Test: return "test";
        case PaymentsMode::Live: return "live";
    }
    return "off";
}

namespace {

// The mode asked for (if any) against the provider settings given. A half configuration stops
// the start naming what is missing, since a server that silently refuses every webhook would
// take buyers' money and grant nothing.
Result<void, std::string> settle_payments_mode(ServeSettings& s, const std::optional<std::string>& asked) {
    // Each name is paired with a pointer to its setting, so the same list serves to detect whether
    // anything is set and to name what is missing.
    const std::vector<std::pair<const char*, const std::string*>> provider = {
        {"VELMORA_PAYMENTS_SECRET_KEY", &s.payments_secret_key},
        {"VELMORA_PAYMENTS_WEBHOOK_SECRET", &s.payments_webhook_secret},
        {"VELMORA_PAYMENTS_API_URL (--payments-api-url)", &s.payments_api_url},
    };
    // One filled setting is enough to count as wanting payments.
    bool any = false;
    for (const auto& [name, value] : provider) any |= !value->empty();
    // With no mode asked for, a single provider setting already selects Live. If only the secret
    // key is set, the mode becomes Live and the loop below then fails on
    // VELMORA_PAYMENTS_WEBHOOK_SECRET, instead of quietly running with payments off.
    if (!asked) {
        s.payments_mode = any ? PaymentsMode::Live : PaymentsMode::Off;
    } else if (*asked == "off") {
        // An explicit off wins over provider settings, which may stay in place unused; this allows
        // payments to be switched off without removing them.
        s.payments_mode = PaymentsMode::Off;
    } else if (*asked == "test") {
        // Test mode does not ignore provider settings as off does, but refuses them, so a server
        // set up with a real provider cannot end up on the test pages.
        if (any) {
            return fail(std::string("--payments test runs the local test checkout and takes no provider settings; "
                                    "unset the VELMORA_PAYMENTS_* provider settings or use --payments live"));
        }
        s.payments_mode = PaymentsMode::Test;
    } else if (*asked == "live") {
        s.payments_mode = PaymentsMode::Live;
    } else {
        return fail("--payments must be off, test or live, not \"" + *asked + "\"");
    }
    // Off and Test need nothing from the provider, so the completeness and address checks below
    // apply to Live alone.
    if (s.payments_mode != PaymentsMode::Live) return {};
    for (const auto& [name, value] : provider) {
        if (value->empty()) {
            return fail(std::string("live payments need ") + name +
                        "; set it, or leave all payment provider settings out to run with paid listings off");
        }
    }
    const std::string& url = s.payments_api_url;
    if (url.rfind("https://", 0) != 0 && url.rfind("http://127.0.0.1", 0) != 0 && url.rfind("http://localhost", 0) != 0) {
        return fail(std::string("the payment provider's API address must be https:// (or http:// on this machine)"));
    }
    return {};
}

// Accepts decimal digits only. from_chars skips no blanks and takes no sign for an unsigned type,
// and the test on end refuses trailing text, so " 80", "+80" and "80x" all fail. Zero is refused
// too, which means a setting read this way cannot be switched off with 0. A number too large for
// the type is reported through ec, and one above max by the last test: 70000 fails for a port,
// whose max is 65535.
Result<unsigned long, std::string> parse_number(const std::string& name, const std::string& text, unsigned long max) {
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > max) {
        return fail(name + " must be a number from 1 to " + std::to_string(max));
    }
    return value;
}

}  // namespace

// The caller says whether the process is root, so the function depends only on its arguments. Root
// gets a fixed system folder, whatever the environment holds. Otherwise XDG_DATA_HOME comes before
// HOME: with HOME=/home/ana and no XDG_DATA_HOME the result is
// /home/ana/.local/share/com.velmora.desktop/server. An empty XDG_DATA_HOME counts as unset.
std::filesystem::path default_data_dir(EnvironmentLookup environment, bool root) {
    if (root) return "/var/lib/velmora/server";
    std::filesystem::path base;
    if (auto xdg = environment("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        base = *xdg;
    } else if (auto home = environment("HOME")) {
        base = std::filesystem::path(*home) / ".local" / "share";
    } else {
        base = "/tmp";
    }
    return base / "com.velmora.desktop" / "server";
}

// The setters below hold references to command and to locals of this function, so neither they nor
// the option table may outlive the call. Only command is returned.
Result<Command, std::string> parse_command_line(const std::vector<std::string>& arguments, EnvironmentLookup environment) {
    Command command;
    ServeSettings& s = command.settings;
#ifdef VELMORA_SERVER_SHARE_DIR
    // An installed server: the schema, the web client and the site's pages beside each other.
    s.sql_dir = std::filesystem::path(VELMORA_SERVER_SHARE_DIR) / "db";
    s.client_dir = std::filesystem::path(VELMORA_SERVER_SHARE_DIR) / "client";
    s.site_dir = std::filesystem::path(VELMORA_SERVER_SHARE_DIR) / "site";
#else
    // Without an installed share folder, the paths start from the source tree's location, fixed
    // when the server was built.
    s.sql_dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "server" / "db";
    s.client_dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "client" / "dist";
    s.site_dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "server" / "site";
#endif
    // The site and hosted client defaults are compared again near the end, to tell whether an
    // address was left alone. Both places must use the same constants.
    s.publishable_key = VELMORA_DEFAULT_PUBLISHABLE_KEY;
    s.site_url = VELMORA_DEFAULT_SITE_URL;
    s.hosted_client_url = VELMORA_DEFAULT_HOSTED_CLIENT_URL;
    s.development_url = VELMORA_DEFAULT_DEVELOPMENT_URL;
    // A first value that does not depend on the user; the choice for root is made after all
    // sources have been read.
    s.data_dir = default_data_dir(environment, false);

    // A variable that is set but empty counts as not set, so it leaves the value from the file or
    // the default in place. A flag differs: its value is handed to the setter even when empty.
    auto from_env = [&](const char* name, auto apply) -> Result<void, std::string> {
        if (auto value = environment(name); value && !value->empty()) return apply(*value);
        return {};
    };
    // The limit of 65535 is what makes the narrowing cast to unsigned short lossless.
    auto set_port = [&](const std::string& v) -> Result<void, std::string> {
        auto port = parse_number("the port", v, 65535);
        if (!port) return fail(port.error());
        s.port = static_cast<unsigned short>(*port);
        return {};
    };
    auto set_pool = [&](const std::string& v) -> Result<void, std::string> {
        auto size = parse_number("the pool size", v, 200);
        if (!size) return fail(size.error());
        s.pool_size = *size;
        return {};
    };
    // At most 1 GiB. Uploads have their own limit below, which may go up to 4 GiB.
    auto set_body_limit = [&](const std::string& v) -> Result<void, std::string> {
        auto bytes = parse_number("the request body limit", v, 1024UL * 1024 * 1024);
        if (!bytes) return fail(bytes.error());
        s.max_body_bytes = *bytes;
        return {};
    };
    auto set_upload_limit = [&](const std::string& v) -> Result<void, std::string> {
        auto bytes = parse_number("the upload body limit", v, 4UL * 1024 * 1024 * 1024);
        if (!bytes) return fail(bytes.error());
        s.max_upload_bytes = *bytes;
        return {};
    };
    // Makes a setter for a setting that needs no check. It is generic, so it serves both strings
    // and paths. The returned lambda keeps a reference to the field, not a copy, and writes to it
    // when the option is applied.
    auto text = [](auto& field) {
        return [&field](const std::string& v) -> Result<void, std::string> {
            field = v;
            return {};
        };
    };
    // Records that some source named a folder, so that the default for root does not replace it
    // later.
    bool data_dir_given = false;
    auto set_data_dir = [&](const std::string& v) -> Result<void, std::string> {
        s.data_dir = v;
        data_dir_given = true;
        return {};
    };
    auto set_url = [&](const std::string& v) -> Result<void, std::string> {
        s.database_url = v;
        return {};
    };
    auto set_extra = [&](const std::string& v) -> Result<void, std::string> {
        s.extra_migrations = v;
        return {};
    };
    auto set_public_url = [&](const std::string& v) -> Result<void, std::string> {
        std::string url = v;
        while (!url.empty() && url.back() == '/') url.pop_back();
        const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
        // A "?" or "#" is refused because a path appended after it would become part of the query
        // or fragment.
        if (!web || url.find_first_of(" \t\r\n?#\"<>") != std::string::npos || url.find("://") + 3 >= url.size()) {
            return fail("the public URL must be an http:// or https:// address, like https://velmora.district.example");
        }
        s.public_url = url;
        return {};
    };
    auto set_storage = [&](const std::string& v) -> Result<void, std::string> {
        s.storage_dir = v;
        return {};
    };
    auto set_proxies = [&](const std::string& v) -> Result<void, std::string> {
        // Each source replaces the whole list; without this, addresses from the file would remain
        // beside those of a flag.
        s.trusted_proxies.clear();
        std::size_t start = 0;
        while (start <= v.size()) {
            auto end = v.find(',', start);
            if (end == std::string::npos) end = v.size();
            auto item = v.substr(start, end - start);
            while (!item.empty() && item.front() == ' ') item.erase(0, 1);
            while (!item.empty() && item.back() == ' ') item.pop_back();
            if (!item.empty()) s.trusted_proxies.push_back(item);
            start = end + 1;
        }
        return {};
    };
    auto set_secret = [&](const std::string& v) -> Result<void, std::string> {
        s.jwt_secret = v;
        return {};
    };

    // Makes a setter for a number from 1 to max. The name is used only in the error message; it is
    // kept as a pointer, so it has to be a string literal or live as long as the setter.
    auto count = [](const char* name, std::size_t& field, unsigned long max) {
        return [name, &field, max](const std::string& v) -> Result<void, std::string> {
            auto value = parse_number(name, v, max);
            if (!value) return fail(value.error());
            field = *value;
            return {};
        };
    };
    // count needs a std::size_t to write to, so the number lands here first. The setting itself is
    // touched only when a valid value was given and otherwise stays as it was.
    std::size_t max_concurrent = 0;
    auto set_concurrent = [&](const std::string& v) -> Result<void, std::string> {
        if (auto applied = count("the assistant's concurrent calls", max_concurrent, 1000)(v); !applied) return applied;
        s.ai_max_concurrent = max_concurrent;
        return {};
    };
    auto set_ai_url = [&](const std::string& v) -> Result<void, std::string> {
        s.ai_base_url = v;
        return {};
    };
    auto set_ai_key_file = [&](const std::string& v) -> Result<void, std::string> {
        s.ai_api_key_file = v;
        return {};
    };
    auto set_ai_key = [&](const std::string& v) -> Result<void, std::string> {
        s.ai_api_key = v;
        return {};
    };
    // Only noted here, even when the word is not a valid mode. Whether the mode fits depends on
    // the provider settings, which may come from another source read later.
    std::optional<std::string> payments_asked;
    auto set_payments = [&](const std::string& v) -> Result<void, std::string> {
        payments_asked = v;
        return {};
    };
    auto set_payments_api_url = [&](const std::string& v) -> Result<void, std::string> {
        s.payments_api_url = v;
        while (!s.payments_api_url.empty() && s.payments_api_url.back() == '/') s.payments_api_url.pop_back();
        return {};
    };

    // A null flag means the option can come only from the environment, and a null env that it can
    // come only from the command line. The settings file accepts an option only when it has both.
    struct Option {
        const char* flag;
        const char* env;
        std::function<Result<void, std::string>(const std::string&)> apply;
    };
    // One row makes an option known to the flags, the environment and the file alike. Giving a
    // secret's row a flag would also open it to the settings file and put its value on the command
    // line. The order of the rows does not matter, since no setter reads what another one stored.
    std::vector<Option> options = {
        {"--port", "VELMORA_PORT", set_port},
        {"--listen-address", "VELMORA_LISTEN_ADDRESS", text(s.listen_address)},
        {"--data-dir", "VELMORA_DATA_DIR", set_data_dir},
        {"--database-url", "VELMORA_DATABASE_URL", set_url},
        {"--extra-migrations", "VELMORA_EXTRA_MIGRATIONS", set_extra},
        {"--storage-dir", "VELMORA_STORAGE_DIR", set_storage},
        {"--public-url", "VELMORA_PUBLIC_URL", set_public_url},
        {"--trusted-proxies", "VELMORA_TRUSTED_PROXIES", set_proxies},
        {"--client-dir", "VELMORA_CLIENT_DIR", text(s.client_dir)},
        {"--site-dir", "VELMORA_SITE_DIR", text(s.site_dir)},
        {"--publishable-key", "VELMORA_PUBLISHABLE_KEY", text(s.publishable_key)},
        {"--site-url", "VELMORA_SITE_URL", text(s.site_url)},
        {"--hosted-client-url", "VELMORA_HOSTED_CLIENT_URL", text(s.hosted_client_url)},
        {"--development-url", "VELMORA_DEVELOPMENT_URL", text(s.development_url)},
        {"--pool-size", "VELMORA_POOL_SIZE", set_pool},
        {"--max-body-bytes", "VELMORA_MAX_BODY_BYTES", set_body_limit},
        {"--max-upload-bytes", "VELMORA_MAX_UPLOAD_BYTES", set_upload_limit},
        {nullptr, "VELMORA_JWT_SECRET", set_secret},
        {"--ai-base-url", "VELMORA_AI_BASE_URL", set_ai_url},
        {"--ai-model", "VELMORA_AI_MODEL", text(s.ai_model)},
        {"--ai-api-key-file", "VELMORA_AI_API_KEY_FILE", set_ai_key_file},
        {nullptr, "VELMORA_AI_API_KEY", set_ai_key},
        {"--ai-timeout-seconds", "VELMORA_AI_TIMEOUT_SECONDS", count("the assistant's timeout", s.ai_timeout_seconds, 600)},
        {"--ai-max-input-chars", "VELMORA_AI_MAX_INPUT_CHARS", count("the assistant's input limit", s.ai_max_input_chars, 1000000)},
        {"--ai-calls-per-window", "VELMORA_AI_CALLS_PER_WINDOW", count("the assistant's calls per window", s.ai_calls_per_window, 100000)},
        {"--ai-window-seconds", "VELMORA_AI_WINDOW_SECONDS", count("the assistant's window", s.ai_window_seconds, 604800)},
        {"--ai-max-concurrent", "VELMORA_AI_MAX_CONCURRENT", set_concurrent},
        {"--payments", "VELMORA_PAYMENTS", set_payments},
        {"--payments-api-url", "VELMORA_PAYMENTS_API_URL", set_payments_api_url},
        {nullptr, "VELMORA_PAYMENTS_SECRET_KEY", text(s.payments_secret_key)},
        {nullptr, "VELMORA_PAYMENTS_WEBHOOK_SECRET", text(s.payments_webhook_secret)},
        {"--email", nullptr, text(command.create_user.email)},
        {"--password", nullptr, text(command.create_user.password)},
    };
    // A settings file (--config FILE or VELMORA_CONFIG): a JSON object whose keys are the long
    // options without their dashes ({"port": 54321, "public-url": "https://…"}). Secrets have no
    // key; they come from the environment. The environment and flags override the file.
    std::optional<std::string> config_file = environment("VELMORA_CONFIG");
    // Looks ahead for --config, because the file has to be applied before the environment and the
    // other flags. The last one given wins and replaces VELMORA_CONFIG; an empty value means no
    // file. A --config at the very end has no value and is left for the flag loop to report.
    for (std::size_t k = 0; k + 1 < arguments.size(); ++k) {
        if (arguments[k] == "--config") config_file = arguments[k + 1];
    }
    if (config_file && !config_file->empty()) {
        std::ifstream in(*config_file);
        if (!in) return fail("cannot read the settings file " + *config_file);
        // With exceptions turned off, a syntax error gives a discarded value, which the next line
        // turns into an error message.
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) return fail("the settings file " + *config_file + " is not a JSON object");
        for (const auto& [key, value] : parsed.items()) {
            const Option* found = nullptr;
            for (const auto& option : options) {
                // The key "port" is matched with "--port". Requiring both names keeps out --email
                // and --password, which have no variable, and the secrets, which have no flag.
                if (option.flag && option.env && std::string(option.flag) == "--" + key) found = &option;
            }
            // Unknown keys stop the start, so a misspelled setting cannot go unnoticed.
            if (!found) return fail("the settings file " + *config_file + " has an unknown key \"" + key + "\"");
            std::string text_value;
            // Numbers are turned back into text so that the file passes the same checks as a flag:
            // 54321 and "54321" have the same effect. Negative numbers, fractions, true, null and
            // lists are refused.
            if (value.is_string()) text_value = value.get<std::string>();
            else if (value.is_number_unsigned()) text_value = std::to_string(value.get<unsigned long>());
            else return fail("the settings file's \"" + key + "\" must be a text or a whole number");
            if (auto applied = found->apply(text_value); !applied) return fail(*config_file + ": " + key + ": " + applied.error());
            if (key == "data-dir") data_dir_given = true;
        }
    }
    // Runs after the file and before the flags, which gives the environment its place between
    // them.
    for (const auto& option : options) {
        if (!option.env) continue;
        if (auto applied = from_env(option.env, option.apply); !applied) return fail(std::string(option.env) + ": " + applied.error());
    }

    std::size_t i = 0;
    // The command word is optional and can only come first. An argument starting with "--" there
    // leaves the kind at its initial value and is read as an option.
    if (!arguments.empty() && arguments[0].rfind("--", 0) != 0) {
        if (arguments[0] == "serve") command.kind = Command::Kind::Serve;
        else if (arguments[0] == "create-user") command.kind = Command::Kind::CreateUser;
        else if (arguments[0] == "grant-moderator") command.kind = Command::Kind::GrantModerator;
        else if (arguments[0] == "revoke-moderator") command.kind = Command::Kind::RevokeModerator;
        else if (arguments[0] == "backup") command.kind = Command::Kind::Backup;
        else if (arguments[0] == "restore") command.kind = Command::Kind::Restore;
        else if (arguments[0] == "help") command.kind = Command::Kind::Help;
        else return fail("unknown command \"" + arguments[0] + "\"");
        i = 1;
        const bool moderator = command.kind == Command::Kind::GrantModerator || command.kind == Command::Kind::RevokeModerator;
        // A missing address is not an error yet. It is reported after the flags, so that
        // "grant-moderator --help" still shows the help.
        if (moderator && i < arguments.size() && arguments[i].rfind("--", 0) != 0) command.moderator_email = arguments[i++];
        if (command.kind == Command::Kind::Backup || command.kind == Command::Kind::Restore) {
            // The folder must directly follow the command. An argument starting with "--" is taken
            // for an option, so "backup --data-dir X" is refused instead of writing to a folder
            // named "--data-dir".
            if (arguments.size() < 2 || arguments[1].rfind("--", 0) == 0 || arguments[1].empty()) {
                return fail(arguments[0] + " needs a folder: velmora-server " + arguments[0] + " DIR");
            }
            command.backup_folder = arguments[1];
            i = 2;
        }
    }
    // What remains is read as pairs of an option and its value, apart from the help flags, which
    // stand alone.
    for (; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        if (flag == "--help" || flag == "-h") {
            // Reading goes on, so a wrong option after --help is still an error. The kind Help
            // also skips the checks at the end that belong to single commands.
            command.kind = Command::Kind::Help;
            continue;
        }
        if (i + 1 >= arguments.size()) return fail(flag + " needs a value");
        // Takes the next argument whatever it looks like, so a value may itself begin with "--".
        const std::string& value = arguments[++i];
        if (flag == "--config") continue;  // read above
        // Handled outside the table because it is kept as parsed JSON, and as a flag only, with no
        // variable or file key.
        if (flag == "--data") {
            auto parsed = nlohmann::json::parse(value, nullptr, false);
            if (parsed.is_discarded() || !parsed.is_object()) return fail("--data must be a JSON object");
            command.create_user.metadata = parsed;
            continue;
        }
        bool known = false;
        for (const auto& option : options) {
            // The null test must come first: comparing a std::string with a null pointer is
            // undefined.
            if (option.flag && flag == option.flag) {
                if (auto applied = option.apply(value); !applied) return fail(applied.error());
                known = true;
            }
        }
        if (!known) return fail("unknown option " + flag);
    }
    // For an ordinary user this gives the same folder as before; only root's changes, to the
    // system folder.
    if (!data_dir_given && !environment("VELMORA_DATA_DIR")) {
        s.data_dir = default_data_dir(environment, geteuid() == 0);
    }
    if (s.public_url) {
        // The server serves the web client and the site's pages itself; unless they are placed
        // elsewhere, their links follow the public address too.
        if (s.hosted_client_url == VELMORA_DEFAULT_HOSTED_CLIENT_URL) s.hosted_client_url = *s.public_url;
        if (s.site_url == VELMORA_DEFAULT_SITE_URL) s.site_url = *s.public_url;
    }
    // The other commands take no payments, so an incomplete payments setup does not keep a backup
    // or create-user from running.
    if (command.kind == Command::Kind::Serve) {
        if (auto settled = settle_payments_mode(s, payments_asked); !settled) return fail(settled.error());
    }
    if (command.kind == Command::Kind::CreateUser &&
        (command.create_user.email.empty() || command.create_user.password.empty())) {
        return fail("create-user needs --email and --password");
    }
    // These two kinds are set only from the first argument, so arguments[0] exists here and is the
    // command's name.
    if ((command.kind == Command::Kind::GrantModerator || command.kind == Command::Kind::RevokeModerator) &&
        command.moderator_email.empty()) {
        return fail(arguments[0] + " needs the person's e-mail address");
    }
    return command;
}

}  // namespace velmora::server::app
