/*
 * Maps a request path to a regular file under a root folder and reads that file whole into a
 * response. A caller gets the path from resolve_inside and hands it to file_response; an empty
 * result leaves the choice of answer to the caller. file_response falls back to not_found_response
 * when the file cannot be opened.
 */
#include "app/static_files.hpp"

#include <fstream>
#include <map>
#include <sstream>

#include "rest/query_parser.hpp"

namespace velmora::server::app {
namespace fs = std::filesystem;

std::optional<fs::path> resolve_inside(const fs::path& root, const std::string& url_path) {
    // Decoding comes before the checks, so an encoded parent step such as %2e%2e is seen as "..".
    auto decoded = rest::percent_decode(url_path, false);
    if (!decoded) return std::nullopt;
    const std::string& path = *decoded;
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    // Refuse any parent step outright rather than trusting normalisation to catch it.
    fs::path relative = fs::path(path.substr(1)).lexically_normal();
    // Normalising folds inner steps, so /a/../b passes as b, while /a/../../b keeps a leading ".."
    // and is refused.
    for (const auto& part : relative) {
        if (part == "..") return std::nullopt;
    }
    std::error_code ec;
    fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return std::nullopt;
    // Symbolic links are resolved here. A path such as //etc/hosts leaves an absolute right-hand
    // side, which replaces base, so the comparison below has to catch it.
    fs::path candidate = fs::weakly_canonical(base / relative, ec);
    if (ec) return std::nullopt;
    // Compares whole path components, not characters, so /srv/site2 does not count as inside
    // /srv/site.
    auto [base_end, candidate_it] = std::mismatch(base.begin(), base.end(), candidate.begin(), candidate.end());
    if (base_end != base.end()) return std::nullopt;
    // A folder, the root itself included, gives no file; picking an entry page is up to the
    // caller.
    if (!fs::is_regular_file(candidate, ec)) return std::nullopt;
    return candidate;
}

HttpResponse file_response(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"}, {".ico", "image/x-icon"}, {".woff2", "font/woff2"}, {".woff", "font/woff"},
        {".txt", "text/plain; charset=utf-8"}, {".webmanifest", "application/manifest+json"}, {".wasm", "application/wasm"}};
    std::ifstream in(file, std::ios::binary);
    if (!in) return not_found_response();
    std::stringstream content;
    content << in.rdbuf();
    HttpResponse response;
    // Only the last extension counts, in its exact case: app.js.map goes out as
    // application/octet-stream.
    auto type = types.find(file.extension().string());
    response.set_header("Content-Type", type == types.end() ? "application/octet-stream" : type->second);
    // The entry page must always be fresh; hashed assets may be cached.
    response.set_header("Cache-Control", file.extension() == ".html" ? "no-cache" : "public, max-age=3600");
    response.body = content.str();
    return response;
}

HttpResponse not_found_response() {
    HttpResponse response;
    response.status = 404;
    response.set_header("Content-Type", "application/json; charset=utf-8");
    response.body = R"({"code":"404","details":null,"hint":null,"message":"Not found"})";
    return response;
}

}  // namespace velmora::server::app
