/*
 * Builds, extends and prints content security policies held as an ordered list of directives.
 * base_policy makes the starting policy, and for each page complete_for_page parses header text,
 * appends hashes and nonces to script-src and prints the result. Each call starts again from the
 * text, so additions for one response do not reach the next. Sources are copied in as given, so
 * callers pass complete expressions, quotes included.
 */
#include "lib/csp.hpp"

#include <algorithm>

namespace velmora::csp {

void Policy::append_sources(std::string_view directive, const std::vector<std::string>& sources,
                            const std::vector<std::string>& exempt) {
    // Names are compared exactly, here and in the loop below, and only the first directive with
    // the name receives the sources.
    if (std::find(exempt.begin(), exempt.end(), directive) != exempt.end()) return;
    for (auto& d : directives_) {
        if (d.name == directive) {
            d.sources.insert(d.sources.end(), sources.begin(), sources.end());
            return;
        }
    }
}

std::string Policy::to_string() const {
    std::string text;
    for (const auto& d : directives_) {
        if (!text.empty()) text += "; ";
        text += d.name;
        for (const auto& s : d.sources) text += " " + s;
    }
    return text;
}

Policy base_policy(std::string_view backend_https_pattern, std::string_view backend_wss_pattern) {
    // Without a server (the app still asks for one) the page may reach nothing outside.
    std::vector<std::string> images{"'self'", "data:", "blob:"};
    std::vector<std::string> connections{"'self'", "ipc:", "http://ipc.localhost"};
    // The https pattern serves both images and connections, while the wss pattern goes into
    // connect-src alone. An empty pattern adds no entry.
    if (!backend_https_pattern.empty()) {
        images.emplace_back(backend_https_pattern);
        connections.emplace_back(backend_https_pattern);
    }
    if (!backend_wss_pattern.empty()) connections.emplace_back(backend_wss_pattern);
    return Policy({
        {"default-src", {"'self'", "ipc:", "http://ipc.localhost"}},
        {"img-src", images},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"script-src", {"'self'"}},
        {"font-src", {"'self'", "data:"}},
        {"connect-src", connections},
        {"object-src", {"'none'"}},
        {"base-uri", {"'self'"}},
        {"form-action", {"'self'"}},
    });
}

Policy parse(std::string_view header) {
    std::vector<Directive> directives;
    std::size_t start = 0;
    // With <=, a header ending in ';' gets one more round with an empty part, which yields no name
    // and is dropped. An empty header gives a policy without directives.
    while (start <= header.size()) {
        std::size_t end = header.find(';', start);
        std::string_view part = header.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        Directive directive;
        std::size_t pos = 0;
        while (pos < part.size()) {
            while (pos < part.size() && part[pos] == ' ') ++pos;
            std::size_t token_end = part.find(' ', pos);
            if (token_end == std::string_view::npos) token_end = part.size();
            // After trailing spaces pos is at the end of part and equals token_end, so no empty
            // token is stored.
            if (token_end > pos) {
                std::string token(part.substr(pos, token_end - pos));
                // The first token is the name: "img-src 'self' data:" becomes img-src with the two
                // sources 'self' and data:.
                if (directive.name.empty())
                    directive.name = std::move(token);
                else
                    directive.sources.push_back(std::move(token));
            }
            pos = token_end;
        }
        if (!directive.name.empty()) directives.push_back(std::move(directive));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return Policy(std::move(directives));
}

std::string complete_for_page(std::string_view base_policy,
                              const std::vector<std::string>& script_hashes,
                              const std::vector<std::string>& nonces,
                              const std::vector<std::string>& exempt) {
    Policy policy = parse(base_policy);
    std::vector<std::string> sources = script_hashes;
    sources.insert(sources.end(), nonces.begin(), nonces.end());
    // From "script-src 'self'" with one hash and one nonce, the directive becomes 'self', the
    // hash, then the nonce.
    policy.append_sources("script-src", sources, exempt);
    return policy.to_string();
}

}  // namespace velmora::csp
