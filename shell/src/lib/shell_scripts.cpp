/*
 * Keeps one current nonce per registered script under a mutex. Each call that issues nonces
 * overwrites the earlier ones, so a script must be registered before that call and its nonce read
 * after it.
 */
#include "lib/shell_scripts.hpp"

#include "lib/digest.hpp"

namespace velmora {

void ShellScripts::register_script(std::string_view name) {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.name == name) return;
    entries_.push_back({std::string(name), {}});
}

std::vector<std::string> ShellScripts::issue_page_nonces() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> sources;
    for (auto& e : entries_) {
        // The offsets drop the 7 characters before the value and the closing quote: "'nonce-AbC='"
        // has 12 characters, so substr(7, 4) gives "AbC=".
        std::string source = digest::csp_fresh_nonce_source();
        // Strip the quoting "'nonce-" … "'" to keep the bare value for the script element.
        e.nonce = source.substr(7, source.size() - 8);
        sources.push_back(std::move(source));
    }
    return sources;
}

std::optional<std::string> ShellScripts::current_nonce(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.name == name && !e.nonce.empty()) return e.nonce;
    return std::nullopt;
}

ShellScripts& shell_scripts() {
    static ShellScripts registry;
    return registry;
}

}  // namespace velmora
