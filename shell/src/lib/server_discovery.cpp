/*
 * Decides which server addresses the app accepts and whether a server's discovery document
 * describes a compatible server. A typed address is reduced to an origin by normalise_address;
 * read_discovery then judges the body received for it, applying the same origin and security tests
 * to the URLs inside. page_settings turns the outcome, good or bad, into JSON. Refusals travel as
 * Problem values, which problem_name turns into fixed texts.
 */
#include "lib/server_discovery.hpp"

#include <glib.h>

#include <array>

#include "lib/semver.hpp"
#include "lib/url.hpp"

namespace velmora::backend {
namespace {

// Compares whole names, so "localhost.example.org" is not local, and expects lower case, which
// is_secure_or_local provides. Both IPv6 spellings are listed because GUri gives the host without
// brackets.
bool is_local_host(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == "::1";
}

// GUri's host for an IPv6 literal comes without brackets; origins carry them.
std::string host_for_origin(std::string_view host) {
    // A colon in a host marks an IPv6 literal: "::1" becomes "[::1]", so that a port can be
    // appended unambiguously.
    if (host.find(':') != std::string_view::npos) return "[" + std::string(host) + "]";
    return std::string(host);
}

// A missing field, a value that is not a string and an empty string are all treated alike, as no
// value.
std::optional<std::string> text_field(const nlohmann::json& document, const char* name) {
    auto found = document.find(name);
    if (found == document.end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

// The views point to string literals and stay valid for the life of the program. The final return
// covers a value outside the enumeration.
std::string_view problem_name(Problem problem) {
    switch (problem) {
        case Problem::InvalidAddress: return "invalid_address";
        case Problem::Insecure: return "insecure";
        case Problem::Unreachable: return "unreachable";
        case Problem::NotVelmora: return "not_velmora";
        case Problem::Incompatible: return "incompatible";
        case Problem::Locked: return "locked";
    }
    return "invalid_address";
}

std::optional<std::string> origin_of(std::string_view text) {
    g_autoptr(GUri) uri = g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri || !g_uri_get_host(uri) || !*g_uri_get_host(uri) || g_uri_get_userinfo(uri)) return std::nullopt;
    g_autofree char* lower_scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    const std::string scheme = lower_scheme;
    g_autofree char* host = g_ascii_strdown(g_uri_get_host(uri), -1);
    std::string origin = scheme + "://" + host_for_origin(host);
    const int port = g_uri_get_port(uri);
    // GUri reports -1 when the text names no port.
    const bool default_port = port == -1 || ((scheme == "http" || scheme == "ws") && port == 80) ||
                              ((scheme == "https" || scheme == "wss") && port == 443);
    if (!default_port) origin += ":" + std::to_string(port);
    return origin;
}

bool is_secure_or_local(std::string_view text) {
    g_autoptr(GUri) uri = g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri || !g_uri_get_host(uri) || g_uri_get_userinfo(uri)) return false;
    const std::string scheme = g_uri_get_scheme(uri);
    if (scheme == "https" || scheme == "wss") return true;
    if (scheme != "http" && scheme != "ws") return false;
    g_autofree char* host = g_ascii_strdown(g_uri_get_host(uri), -1);
    return is_local_host(host);
}

Result<std::string, Problem> normalise_address(std::string_view typed) {
    std::string text(typed);
    const auto first = text.find_first_not_of(" \t\r\n");
    // After this test a character other than blank space exists, so the search from the end in the
    // next step cannot fail.
    if (first == std::string::npos) return fail(Problem::InvalidAddress);
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (text.find("://") == std::string::npos) text = "https://" + text;
    auto parsed = url::parse_absolute(text);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return fail(Problem::InvalidAddress);
    g_autoptr(GUri) uri = g_uri_parse(parsed->text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri || g_uri_get_userinfo(uri) || g_uri_get_query(uri) || g_uri_get_fragment(uri)) {
        return fail(Problem::InvalidAddress);
    }
    const std::string path = g_uri_get_path(uri);
    if (!path.empty() && path != "/") return fail(Problem::InvalidAddress);
    auto origin = origin_of(parsed->text);
    if (!origin) return fail(Problem::InvalidAddress);
    // Comes last, so Insecure is reported only for an address that is otherwise well formed.
    if (!is_secure_or_local(*origin)) return fail(Problem::Insecure);
    return *origin;
}

// Shape is checked before version: anything that is not a complete discovery document is
// NotVelmora, and only a complete one can be Incompatible. `address` is recorded as given.
Result<ServerInfo, Problem> read_discovery(std::string_view address, std::string_view body,
                                           std::string_view app_version) {
    auto document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object()) return fail(Problem::NotVelmora);
    ServerInfo info;
    info.address = std::string(address);
    // The pointers lead into the local `info`, so the loop fills it directly and stops at the
    // first field without a value.
    const std::array<std::pair<const char*, std::string*>, 6> fields = {{
        {"api_url", &info.api_url},
        {"realtime_url", &info.realtime_url},
        {"publishable_key", &info.publishable_key},
        {"web_url", &info.web_url},
        {"site_url", &info.site_url},
        {"version", &info.version},
    }};
    for (const auto& [name, target] : fields) {
        auto value = text_field(document, name);
        if (!value) return fail(Problem::NotVelmora);
        *target = std::move(*value);
    }
    auto features = document.find("features");
    if (features == document.end() || !features->is_object()) return fail(Problem::NotVelmora);
    info.features = *features;
    // The app will let the page talk to these addresses: each must be one the app itself would
    // accept from a person, and the realtime address a WebSocket one.
    for (const auto* url : {&info.api_url, &info.web_url, &info.site_url}) {
        // The prefix test is needed besides the security test, which would also accept wss here.
        // It is case-sensitive.
        if (!url->starts_with("http") || !origin_of(*url) || !is_secure_or_local(*url)) return fail(Problem::NotVelmora);
    }
    if (!info.realtime_url.starts_with("ws") || !origin_of(info.realtime_url) || !is_secure_or_local(info.realtime_url)) {
        return fail(Problem::NotVelmora);
    }

    auto server_version = semver::parse(info.version);
    auto ours = semver::parse(app_version);
    auto oldest = semver::parse(kOldestServerVersion);
    if (!server_version || !ours || !oldest) return fail(Problem::Incompatible);
    // The major version must equal the app's own, and the server must not be older than the oldest
    // supported one. With app 2.3.0, server 3.0.0 is refused, whatever the lower limit is.
    if (server_version->major != ours->major || *server_version < *oldest) return fail(Problem::Incompatible);
    // Moved last, since the fields above are read from it. The whole document is kept, including
    // keys not read here.
    info.document = std::move(document);
    return info;
}

// The four keys are present in every result, with null for whatever is absent, so a reader need
// not test for missing keys.
nlohmann::json page_settings(const std::optional<std::string>& address, bool locked,
                             const std::optional<ServerInfo>& info, const std::optional<Problem>& problem) {
    nlohmann::json settings = {
        {"server", address ? nlohmann::json(*address) : nlohmann::json(nullptr)},
        {"locked", locked},
        {"discovery", nullptr},
        {"problem", problem ? nlohmann::json(problem_name(*problem)) : nlohmann::json(nullptr)},
    };
    if (info) {
        // Replaces the null set above. The key names are the ones read_discovery reads; the full
        // document is not passed on.
        settings["discovery"] = {
            {"api_url", info->api_url},         {"realtime_url", info->realtime_url},
            {"publishable_key", info->publishable_key}, {"web_url", info->web_url},
            {"site_url", info->site_url},       {"version", info->version},
            {"features", info->features},
        };
    }
    return settings;
}

}  // namespace velmora::backend
