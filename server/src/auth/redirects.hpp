#pragma once
// Where e-mail links may send a browser back to. Only the origins Velmora serves itself (the
// hosted client, the public site, the development server, the server's own origin), the desktop
// app's own pages (velmora://localhost, which the desktop registers as its URL scheme, so links
// asked for in the app finish there) and configured ones are honoured;
// anything else falls back to the hosted client, so /verify can never be an open redirect.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/auth_settings.hpp"

namespace velmora::server::auth {

// "scheme://host[:port]" in lower case with default ports dropped, or nullopt for anything that
// is not a plain absolute http(s) address (user info, backslashes, control characters…).
std::optional<std::string> url_origin(std::string_view url);

// Whether `url` is one of the desktop app's own pages: "velmora://localhost" exactly, then a path,
// query or fragment.
bool is_desktop_app_url(std::string_view url);

class RedirectPolicy {
public:
    explicit RedirectPolicy(const AuthSettings& settings);

    bool allows(std::string_view url) const;
    // `requested` when allowed, else the hosted client URL.
    std::string resolve(const std::optional<std::string>& requested) const;
    const std::string& fallback() const { return fallback_; }

private:
    std::vector<std::string> origins_;
    std::string fallback_;
};

}  // namespace velmora::server::auth
