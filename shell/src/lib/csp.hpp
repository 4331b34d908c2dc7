#pragma once
// The content security policy: the base policy the shell is built with, and its completion for
// one HTML response (the bundle's script hashes and the nonces of the shell's own scripts).

#include <string>
#include <string_view>
#include <vector>

namespace velmora::csp {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

class Policy {
public:
    explicit Policy(std::vector<Directive> directives) : directives_(std::move(directives)) {}

    // Appends sources to a directive unless the directive is exempt; a directive that is not in
    // the policy is left out rather than created, so the policy never silently widens.
    void append_sources(std::string_view directive, const std::vector<std::string>& sources,
                        const std::vector<std::string>& exempt);

    const std::vector<Directive>& directives() const { return directives_; }

    // Header form: directives joined by "; ", sources by single spaces.
    std::string to_string() const;

private:
    std::vector<Directive> directives_;
};

// The nine directives in their fixed order, with the backend's https and wss origin patterns.
Policy base_policy(std::string_view backend_https_pattern, std::string_view backend_wss_pattern);

// Parses a policy in header form (the inverse of Policy::to_string).
Policy parse(std::string_view header);

// The policy for one HTML response: the base policy with the script hashes and nonces added to
// script-src; exempt directives (style-src) are left exactly as they were.
std::string complete_for_page(std::string_view base_policy,
                              const std::vector<std::string>& script_hashes,
                              const std::vector<std::string>& nonces,
                              const std::vector<std::string>& exempt);

}  // namespace velmora::csp
