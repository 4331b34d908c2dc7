#pragma once
// Semantic versions (MAJOR.MINOR.PATCH with optional pre-release and build metadata) and their
// precedence, used for the shell's own version and for deciding whether a release is newer.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/result.hpp"

namespace velmora::semver {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // Dot-separated pre-release identifiers ("rc", "1" for "-rc.1"); empty for a release.
    std::vector<std::string> pre_release;
    // Build metadata is kept for display but never affects precedence.
    std::string build;

    std::string to_string() const;
};

// Parses a version in the strict form of Semantic Versioning 2.0.0 (no leading "v", no leading
// zeros in numeric parts, no missing parts).
Result<Version> parse(std::string_view text);

// Precedence: numeric parts, then a pre-release sorts before its release, then pre-release
// identifiers one by one (numeric below alphanumeric, numeric compared as numbers).
std::strong_ordering compare(const Version& a, const Version& b);

inline bool operator==(const Version& a, const Version& b) {
    return compare(a, b) == 0;
}
inline std::strong_ordering operator<=>(const Version& a, const Version& b) {
    return compare(a, b);
}

}  // namespace velmora::semver
