/*
 * Decides where a browser may be sent by comparing whole origins, not URL prefixes. The
 * constructor passes the configured addresses through url_origin, and allows() does the same to
 * the requested one, so both sides are normalised alike before they are compared. Desktop app
 * pages take a separate check, since url_origin accepts only http and https. resolve() returns an
 * allowed URL unchanged, with its path and query, and otherwise the fallback.
 */
#include "auth/redirects.hpp"

#include <algorithm>
#include <cctype>

namespace velmora::server::auth {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Brackets and colons admit IPv6 literals and ports. Leaving out '@' is what refuses user info.
bool is_host_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '[' || c == ']' || c == ':';
}

}  // namespace

std::optional<std::string> url_origin(std::string_view url) {
    // Browsers drop tabs and line breaks and read a backslash as a slash, so such a URL could lead
    // to another host than the one parsed here.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; })) {
        return std::nullopt;
    }
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    const auto scheme = lower(url.substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const auto rest = url.substr(scheme_end + 3);
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || !std::all_of(authority.begin(), authority.end(), is_host_character)) {
        return std::nullopt;  // also refuses user info ("trusted@evil.example")
    }
    auto host_port = lower(authority);
    const auto default_port = scheme == "http" ? ":80" : ":443";
    if (host_port.size() > 4 && host_port.ends_with(default_port)) {
        host_port.resize(host_port.size() - std::string_view(default_port).size());
    }
    if (host_port.empty() || host_port.front() == ':') return std::nullopt;
    return scheme + "://" + host_port;
}

RedirectPolicy::RedirectPolicy(const AuthSettings& settings) : fallback_(settings.hosted_client_url) {
    // The server's own origin serves the client too, so returning there is never an open redirect.
    std::vector<std::string> candidates{settings.hosted_client_url, settings.site_url, settings.development_url,
                                        settings.public_url};
    candidates.insert(candidates.end(), settings.additional_redirect_urls.begin(),
                      settings.additional_redirect_urls.end());
    for (const auto& candidate : candidates) {
        // A setting that is not a plain http(s) address adds no origin. Any path in a setting is
        // ignored, so its whole origin is allowed.
        if (auto origin = url_origin(candidate)) origins_.push_back(std::move(*origin));
    }
}

bool is_desktop_app_url(std::string_view url) {
    // Exactly the desktop app's own pages: no port, no user info, nothing that could make the
    // desktop hand the address to another program.
    constexpr std::string_view kAppOrigin = "velmora://localhost";
    if (url.size() < kAppOrigin.size() ||
        lower(url.substr(0, kAppOrigin.size())) != kAppOrigin) return false;
    const auto rest = url.substr(kAppOrigin.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return false;
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; });
}

bool RedirectPolicy::allows(std::string_view url) const {
    if (is_desktop_app_url(url)) return true;
    const auto origin = url_origin(url);
    return origin && std::find(origins_.begin(), origins_.end(), *origin) != origins_.end();
}

std::string RedirectPolicy::resolve(const std::optional<std::string>& requested) const {
    if (requested && allows(*requested)) return *requested;
    return fallback_;
}

}  // namespace velmora::server::auth
