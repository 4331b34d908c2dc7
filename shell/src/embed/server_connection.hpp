#pragma once
// The server the app talks to, chosen at run time: read from IT's file, the person's choice or
// the build's default at start; its discovery document read (from the last copy kept, else from
// the server) so the page's content security policy, the bridge's rules and the page's own
// backend settings all follow that one origin. The page may check another address and switch to
// it unless IT locked the choice.
//
// Everything here runs on the GUI thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "lib/app_config.hpp"
#include "lib/server_discovery.hpp"
#include "velmora/result.hpp"

namespace velmora::embed {

using ServerCheck = Result<backend::ServerInfo, backend::Problem>;

class ServerConnection {
public:
    // Chooses the server and reads its document: the kept copy when there is one for the same
    // address (refreshed in the background for the next start), else from the server, waiting at
    // most a few seconds.
    void start(const config::StaticConfig& config);

    // The base policy of the bundle's pages for the current server.
    const std::string& policy() const { return policy_; }
    // The script that tells the page its backend settings (window.__VELMORA_SERVER__).
    std::string page_script() const;
    // The current server's API address, or empty when none is known.
    std::string api_url() const { return info_ ? info_->api_url : std::string(); }

    // Reads the discovery document of a typed address; `done` runs once, on the GUI thread.
    void check(const std::string& typed, std::function<void(ServerCheck)> done);
    // Makes a checked server the app's: saved as the person's choice, then every page rule and the
    // page's settings follow it, and the page is loaded again from its entry. Locked: refused.
    Result<void, backend::Problem> use(const backend::ServerInfo& info);

    // Called after a switch, so the web view's scripts and the scheme's policy follow.
    void on_change(std::function<void()> listener) { listener_ = std::move(listener); }

    bool locked() const { return locked_; }

private:
    void adopt(backend::ServerInfo info);
    void refresh_cache_in_background(const std::string& address);

    std::string app_version_;
    std::string base_policy_without_server_;
    std::optional<std::string> address_;
    bool locked_ = false;
    std::optional<backend::ServerInfo> info_;
    std::optional<backend::Problem> problem_;
    std::string policy_;
    std::function<void()> listener_;
};

// The process's one connection.
ServerConnection& server_connection();

}  // namespace velmora::embed
