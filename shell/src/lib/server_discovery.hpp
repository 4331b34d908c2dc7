#pragma once
// Which Velmora server the app talks to: the address a person or the district's IT gives, the
// checks on it, and the server's discovery document (/.well-known/velmora.json), which tells the
// app everything else. Pure logic; the glue that fetches and stores lives in embed/.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "velmora/result.hpp"

namespace velmora::backend {

// Why an address cannot be used. The page shows a message for each; the names travel to it.
enum class Problem {
    InvalidAddress,  // not an address of a server at all
    Insecure,        // plain http to a machine other than this one
    Unreachable,     // nothing answered
    NotVelmora,      // something answered, but not a Velmora server
    Incompatible,    // a Velmora server of a version this app cannot speak
    Locked,          // the district's IT set the server; the app offers no change
};
std::string_view problem_name(Problem problem);

inline constexpr std::string_view kDiscoveryPath = "/.well-known/velmora.json";

// The origin ("https://host[:port]") of what a person typed: a missing scheme means https; a
// path of "/" is allowed, anything more (path, query, user info) is refused. Plain http is
// refused unless the host is this machine (localhost, 127.0.0.1, [::1]).
Result<std::string, Problem> normalise_address(std::string_view typed);

// Whether an http(s) or ws(s) URL may be used: encrypted, or on this machine.
bool is_secure_or_local(std::string_view url);

// "scheme://host[:port]" of an absolute URL, or nullopt.
std::optional<std::string> origin_of(std::string_view url);

struct ServerInfo {
    std::string address;  // the origin the document was read from
    std::string api_url;
    std::string realtime_url;
    std::string publishable_key;
    std::string web_url;
    std::string site_url;
    std::string version;
    nlohmann::json features = nlohmann::json::object();
    nlohmann::json document;  // as received, for the cache
};

// Reads a discovery document fetched from `address`. NotVelmora for anything that is not one
// (not JSON, a field missing or of the wrong type, an address that is neither encrypted nor
// local); Incompatible when the server's major version differs from the app's or is older than
// the oldest the app speaks.
Result<ServerInfo, Problem> read_discovery(std::string_view address, std::string_view body,
                                           std::string_view app_version);

// The oldest server the app can speak.
inline constexpr std::string_view kOldestServerVersion = "0.1.0";

// What the page is told at start: the server, whether it is locked, the document's fields the
// client needs (or null), and the problem of the last attempt to read it (or null).
nlohmann::json page_settings(const std::optional<std::string>& address, bool locked,
                             const std::optional<ServerInfo>& info,
                             const std::optional<Problem>& problem);

}  // namespace velmora::backend
