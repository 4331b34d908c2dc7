#pragma once
// The release manifest served at the update endpoint, and the choice of the download that fits
// the running executable.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/semver.hpp"
#include "velmora/result.hpp"

namespace velmora::update {

struct ReleaseDownload {
    std::string url;
    std::string signature;  // base64 of the minisign signature file
};

struct ReleaseManifest {
    semver::Version version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    // Keyed by target name ("linux-x86_64", "linux-x86_64-appimage"); empty when absent.
    std::map<std::string, ReleaseDownload> platforms;
    // The top-level url and signature of a manifest that serves one target only.
    std::optional<ReleaseDownload> single;
};

// Parses a manifest body. The error describes the first problem found; the caller places it in
// "failed to deserialize update response: {error}".
Result<ReleaseManifest> parse_manifest(std::string_view body);

// What the running executable is, as far as choosing a download is concerned.
struct RunningTarget {
    std::string os;           // "linux"
    std::string arch;         // "x86", "x86_64", "arm" or "aarch64"
    std::string bundle_type;  // "appimage", "deb", "rpm", … or "unknown"
};

// The target of this executable with the given bundle type.
RunningTarget running_target(std::string bundle_type);

// The platform keys tried in order: the bundle-specific key first when the bundle type is known,
// then the plain "{os}-{arch}" key.
std::vector<std::string> fallback_keys(const RunningTarget& target);

// The download for the target: from `platforms` when the manifest has it, otherwise the
// top-level pair.
Result<ReleaseDownload> select_download(const ReleaseManifest& manifest,
                                        const RunningTarget& target);

// Replaces the template variables {{current_version}}, {{target}}, {{arch}} and {{bundle_type}},
// also in their percent-encoded forms, in an endpoint URL.
std::string fill_endpoint_template(std::string_view endpoint, const RunningTarget& target,
                                   std::string_view current_version);

}  // namespace velmora::update
