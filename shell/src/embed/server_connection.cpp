/*
 * Settles which server the app uses and derives the page's policy and settings from that server's
 * discovery document. start() prefers a kept document for the chosen address and otherwise blocks
 * on one request, while check() sends the same request asynchronously and reports through a
 * callback. Both judge the reply in read_reply(), and an accepted document takes effect through
 * adopt(), which changes address, info, problem and policy together. start() has to run before
 * check(), because it sets the version that documents are read against.
 */
#include "embed/server_connection.hpp"

#include <libsoup/soup.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "lib/csp.hpp"
#include "lib/logger.hpp"
#include "lib/server_choice.hpp"
#include "lib/user_dirs.hpp"

namespace velmora::embed {
namespace {

namespace fs = std::filesystem;

// A start-up with no kept document waits this long for the server at most; a check the person
// asked for may take longer, since they are watching it.
constexpr guint kStartTimeoutSeconds = 5;
constexpr guint kCheckTimeoutSeconds = 15;

fs::path system_settings_file() {
#ifdef VELMORA_TEST_BUILD
    // Tests stand in for IT without writing to the machine's /etc.
    if (const char* path = std::getenv("VELMORA_TEST_SYSTEM_SETTINGS")) return path;
#endif
    return "/etc/velmora/desktop.json";
}

fs::path user_choice_file() { return user_dirs::config_dir() / "server.json"; }
fs::path discovery_cache_file() { return user_dirs::config_dir() / ".discovery-cache.json"; }

// A file that cannot be opened gives nullopt, an empty one gives empty text, so callers can tell
// the two apart.
std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Written beside the target and renamed over it, so a crash never leaves half a file.
void write_text(const fs::path& path, const std::string& text) {
    // The error is not looked at here: if the directory is missing, the stream below cannot open
    // and the flush test reports it.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << text;
        // Flushing brings a full disk to light here, where it can be logged; the destructor could
        // not report it. Returning before the rename leaves the target's old content in place.
        if (!file.flush()) {
            log::warn(config::kLogTarget, "cannot write " + path.string());
            return;
        }
    }
    fs::rename(partial, path, ec);
    if (ec) log::warn(config::kLogTarget, "cannot write " + path.string() + ": " + ec.message());
}

// The caller owns the session: start() releases it through g_autoptr, finish_check() by hand.
SoupSession* new_session(guint timeout_seconds) {
    SoupSession* session = soup_session_new();
    soup_session_set_timeout(session, timeout_seconds);
    soup_session_set_idle_timeout(session, timeout_seconds);
    return session;
}

// Null when the joined URL cannot be parsed; both callers turn that into InvalidAddress instead of
// sending.
SoupMessage* discovery_request(const std::string& address) {
    const std::string url = address + std::string(backend::kDiscoveryPath);
    SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
    if (message) soup_message_headers_replace(soup_message_get_request_headers(message), "Accept", "application/json");
    return message;
}

// The order of the tests matters: without a body the transfer itself failed and the status says
// nothing useful. A 404 did come from some server, so it counts as NotVelmora, not Unreachable.
ServerCheck read_reply(const std::string& address, SoupMessage* message, GBytes* body, const std::string& version) {
    if (!body) return fail(backend::Problem::Unreachable);
    if (soup_message_get_status(message) != SOUP_STATUS_OK) return fail(backend::Problem::NotVelmora);
    gsize size = 0;
    // GLib may return null data for an empty body; the fallback gives the view a valid pointer
    // with length 0.
    const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    return backend::read_discovery(address, std::string_view(data ? data : "", size), version);
}

std::string policy_for(const std::optional<backend::ServerInfo>& info) {
    if (!info) return csp::base_policy("", "").to_string();
    return csp::base_policy(backend::origin_of(info->api_url).value_or(""),
                            backend::origin_of(info->realtime_url).value_or(""))
        .to_string();
}

}  // namespace

// Built on first use and kept until the process exits, which the background refresh relies on: its
// callback holds a bare `this`.
ServerConnection& server_connection() {
    static ServerConnection connection;
    return connection;
}

void ServerConnection::start(const config::StaticConfig& config) {
    app_version_ = config.version.to_string();
    std::vector<std::string> warnings;
    const auto choice = backend::choose(read_text(system_settings_file()), read_text(user_choice_file()),
                                        config.default_server, warnings);
    for (const auto& warning : warnings) log::warn(config::kLogTarget, warning);
    address_ = choice.address;
    locked_ = choice.locked;
    // Set before the first early return, so policy() has a usable value even when no server can be
    // reached.
    policy_ = policy_for(std::nullopt);
    if (!address_) return;

    if (auto cache = read_text(discovery_cache_file())) {
        if (auto document = backend::cached_discovery(*cache, *address_)) {
            // The kept document is read with the running version just like a fresh one, so after
            // an app update it may be refused; control then falls through to the request below.
            if (auto info = backend::read_discovery(*address_, *document, app_version_)) {
                adopt(std::move(*info));
                refresh_cache_in_background(*address_);
                return;
            }
        }
    }
    g_autoptr(SoupSession) session = new_session(kStartTimeoutSeconds);
    g_autoptr(SoupMessage) message = discovery_request(*address_);
    if (!message) {
        problem_ = backend::Problem::InvalidAddress;
        return;
    }
    // This blocks the calling thread, hence the shorter timeout. The error detail is dropped
    // because a null body is all read_reply() needs.
    g_autoptr(GBytes) body = soup_session_send_and_read(session, message, nullptr, nullptr);
    auto info = read_reply(*address_, message, body, app_version_);
    if (!info) {
        problem_ = info.error();
        log::warn(config::kLogTarget, "cannot use the server " + *address_ + ": " +
                                          std::string(backend::problem_name(info.error())));
        return;
    }
    // Must come before adopt(), which moves the document out of `info`.
    write_text(discovery_cache_file(), backend::discovery_cache_text(*address_, info->document));
    adopt(std::move(*info));
}

// The address is copied out before `info` is moved from, and the policy is computed last because
// it reads the new info_. Clearing problem_ keeps an earlier failure out of the page's settings.
void ServerConnection::adopt(backend::ServerInfo info) {
    address_ = info.address;
    problem_.reset();
    info_ = std::move(info);
    policy_ = policy_for(info_);
}

// Built from the state at the time of the call, so a script made before a switch is stale after
// it. defineProperty without flags makes the property read-only; freeze covers only the object's
// top level.
std::string ServerConnection::page_script() const {
    const auto settings = backend::page_settings(address_, locked_, info_, problem_);
    return "Object.defineProperty(window, '__VELMORA_SERVER__', { value: Object.freeze(" + settings.dump() +
           ") });";
}

namespace {

// Keeps an asynchronous request's data alive until finish_check(). It holds copies of the strings,
// since the caller's may be gone by then, and one reference each to session and message.
struct PendingCheck {
    std::string address;
    std::string version;
    std::function<void(ServerCheck)> done;
    SoupSession* session;
    SoupMessage* message;
};

void finish_check(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCheck> pending(static_cast<PendingCheck*>(data));
    g_autoptr(GBytes) body = soup_session_send_and_read_finish(pending->session, result, nullptr);
    auto outcome = read_reply(pending->address, pending->message, body, pending->version);
    // Released only now because read_reply() still takes the status from the message.
    g_object_unref(pending->message);
    g_object_unref(pending->session);
    pending->done(std::move(outcome));
}

// `done` runs before this returns when the address makes no valid URL, otherwise later from the
// main loop, so callers must cope with both.
void fetch_async(const std::string& address, const std::string& version, guint timeout,
                 std::function<void(ServerCheck)> done) {
    SoupMessage* message = discovery_request(address);
    if (!message) {
        done(fail(backend::Problem::InvalidAddress));
        return;
    }
    SoupSession* session = new_session(timeout);
    auto* pending = new PendingCheck{address, version, std::move(done), session, message};
    soup_session_send_and_read_async(session, message, G_PRIORITY_DEFAULT, nullptr, finish_check, pending);
}

}  // namespace

// Leaves the current server untouched. An address that cannot be normalised is reported through
// `done` within this call.
void ServerConnection::check(const std::string& typed, std::function<void(ServerCheck)> done) {
    auto address = backend::normalise_address(typed);
    if (!address) {
        done(fail(address.error()));
        return;
    }
    fetch_async(*address, app_version_, kCheckTimeoutSeconds, std::move(done));
}

// The lock is tested before anything is written. A failed write is only logged, so the switch
// still holds for this run.
Result<void, backend::Problem> ServerConnection::use(const backend::ServerInfo& info) {
    if (locked_) return fail(backend::Problem::Locked);
    write_text(user_choice_file(), backend::user_choice_text(info.address));
    write_text(discovery_cache_file(), backend::discovery_cache_text(info.address, info.document));
    adopt(info);
    // Comes last so that the listener reads the new policy and settings.
    if (listener_) listener_();
    return {};
}

void ServerConnection::refresh_cache_in_background(const std::string& address) {
    // The page already runs on the kept copy; a changed document takes effect at the next start.
    fetch_async(address, app_version_, kCheckTimeoutSeconds, [this, address](ServerCheck outcome) {
        // The person may have switched servers while the request ran; writing then would replace
        // the new server's kept document with the old one's. A failed refresh leaves the kept copy
        // alone.
        if (outcome && address_ == address) {
            write_text(discovery_cache_file(), backend::discovery_cache_text(address, outcome->document));
        }
    });
}

}  // namespace velmora::embed
