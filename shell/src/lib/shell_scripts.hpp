#pragma once
// The registry of scripts the shell itself puts into the page (the bridge object, start-up
// scripts). The page's policy allows only the bundle's hashed chunks, so every such script
// needs a nonce that is fresh for each page.
//
// How to use it:
//   1. At start-up, before the first page loads, register each script once by name:
//        velmora::shell_scripts().register_script("bridge");
//   2. The bundle scheme calls issue_page_nonces() for every HTML response it serves; this draws
//      one fresh nonce per registered script and adds all of them to the page's script-src.
//   3. When the script is put into that page, read the nonce issued for it with
//        velmora::shell_scripts().current_nonce("bridge")
//      (the bare value, without the 'nonce-…' quoting) and give it to the script element.
// The registry is called from the GUI thread, but guards itself so it is safe from any thread.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ShellScripts {
public:
    // Registering the same name twice keeps one entry.
    void register_script(std::string_view name);

    // Draws a fresh nonce for each registered script, remembers it as that script's current
    // nonce and returns the CSP source expressions ("'nonce-…'") in registration order.
    std::vector<std::string> issue_page_nonces();

    // The nonce value last issued for a script, or nothing before the first page.
    std::optional<std::string> current_nonce(std::string_view name) const;

private:
    struct Entry {
        std::string name;
        std::string nonce;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// The process-wide registry.
ShellScripts& shell_scripts();

}  // namespace velmora
