/*
 * Turns the JSON body of an update response into a typed manifest and picks from it the download
 * that fits the running executable. Data flows from parse_manifest to select_download, where the
 * keys built from the running target decide which platform entry is taken; the same target also
 * fills the placeholders of an endpoint URL. No state is kept between calls. Problems come back as
 * Result errors, and parsing stops at the first one.
 */
#include "lib/release_manifest.hpp"

#include <nlohmann/json.hpp>

#include "lib/rfc3339.hpp"

namespace velmora::update {
namespace {

using nlohmann::json;

// Separates three outcomes: a missing field and an explicit null both succeed with an empty
// optional, a string succeeds with its value, and a value of another type is an error.
Result<std::optional<std::string>> optional_string(const json& object, const char* field) {
    auto found = object.find(field);
    if (found == object.end() || found->is_null()) return std::optional<std::string>{};
    if (!found->is_string()) {
        return fail(std::string("invalid type for `") + field + "`: expected a string");
    }
    return std::optional<std::string>{found->get<std::string>()};
}

// Both fields are required and url is checked first, so an object lacking both is reported for its
// url. `where` is appended to the message to name the object concerned; parse_manifest passes an
// empty text for the top-level pair.
Result<ReleaseDownload> download_entry(const json& object, const std::string& where) {
    ReleaseDownload entry;
    for (auto [field, target] : {std::pair{"url", &entry.url}, {"signature", &entry.signature}}) {
        auto found = object.find(field);
        if (found == object.end())
            return fail("missing field `" + std::string(field) + "`" + where);
        if (!found->is_string()) {
            return fail("invalid type for `" + std::string(field) + "`" + where +
                        ": expected a string");
        }
        *target = found->get<std::string>();
    }
    return entry;
}

// The preprocessor picks the name, so it describes the build and not the machine: a 32-bit x86
// build on a 64-bit system still reports "x86". The names become part of the platform keys and
// must match the manifest's spelling.
std::string current_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__i386__)
    return "x86";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__arm__)
    return "arm";
#else
#error "unsupported architecture"
#endif
}

void replace_all(std::string& text, std::string_view needle, std::string_view value) {
    // The search resumes behind the inserted value, so a value that contains the needle is not
    // expanded again and the loop comes to an end.
    for (auto at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + value.size())) {
        text.replace(at, needle.size(), value);
    }
}

}  // namespace

Result<ReleaseManifest> parse_manifest(std::string_view body) {
    json document;
    try {
        // json::parse reports malformed text by throwing; it is turned into an error here so that
        // callers only have a Result to check.
        document = json::parse(body);
    } catch (const json::parse_error& error) {
        return fail(std::string(error.what()));
    }
    if (!document.is_object()) return fail(std::string("expected a JSON object"));

    ReleaseManifest manifest;
    auto version = document.find("version");
    if (version == document.end()) return fail(std::string("missing field `version`"));
    if (!version->is_string())
        return fail(std::string("invalid type for `version`: expected a string"));
    auto parsed_version = semver::parse(version->get<std::string>());
    if (!parsed_version) return fail("invalid value for `version`: " + parsed_version.error());
    manifest.version = std::move(*parsed_version);

    auto notes = optional_string(document, "notes");
    if (!notes) return fail(notes.error());
    manifest.notes = std::move(*notes);

    auto pub_date = optional_string(document, "pub_date");
    if (!pub_date) return fail(pub_date.error());
    // The date may be absent, but one that is given must be valid, otherwise the whole manifest is
    // refused.
    if (*pub_date) {
        auto valid = rfc3339::validate(**pub_date);
        if (!valid) return fail("invalid value for `pub_date`: " + valid.error());
        manifest.pub_date = std::move(*pub_date);
    }

    auto platforms = document.find("platforms");
    // A null `platforms` counts as absent. An empty object does not: it leaves both the map and
    // `single` empty, so parsing succeeds and select_download then reports that no key was found.
    if (platforms != document.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return fail(std::string("invalid type for `platforms`: expected an object"));
        for (const auto& [key, value] : platforms->items()) {
            // One malformed entry refuses the whole manifest, even when it belongs to another
            // platform.
            if (!value.is_object()) {
                return fail("invalid type for `platforms." + key + "`: expected an object");
            }
            auto entry = download_entry(value, " in `platforms." + key + "`");
            if (!entry) return fail(entry.error());
            manifest.platforms.emplace(key, std::move(*entry));
        }
    } else {
        // A manifest without platforms serves one target through its top-level pair.
        if (document.contains("url") || document.contains("signature")) {
            // Either field alone leads here, so half a pair is reported as the one missing field
            // and not as missing platforms.
            auto entry = download_entry(document, "");
            if (!entry) return fail(entry.error());
            manifest.single = std::move(*entry);
        } else {
            return fail(
                std::string("missing field `platforms` (or the top-level `url` and `signature`)"));
        }
    }
    return manifest;
}

RunningTarget running_target(std::string bundle_type) {
    return {"linux", current_arch(), std::move(bundle_type)};
}

std::vector<std::string> fallback_keys(const RunningTarget& target) {
    const std::string plain = target.os + "-" + target.arch;
    // Without this case an unpackaged build would look for a key ending in a bare hyphen, such as
    // "linux-x86_64-". A "deb" bundle gives "linux-x86_64-deb", then "linux-x86_64".
    if (target.bundle_type.empty() || target.bundle_type == "unknown") return {plain};
    return {plain + "-" + target.bundle_type, plain};
}

Result<ReleaseDownload> select_download(const ReleaseManifest& manifest,
                                        const RunningTarget& target) {
    // The top-level pair is returned for whatever target is asked, since such a manifest has no
    // key to compare.
    if (manifest.platforms.empty() && manifest.single) return *manifest.single;
    const auto keys = fallback_keys(target);
    for (const auto& key : keys) {
        auto found = manifest.platforms.find(key);
        if (found != manifest.platforms.end()) return found->second;
    }
    std::string listed = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        listed += (i ? ", \"" : "\"") + keys[i] + "\"";
    }
    listed += "]";
    return fail("None of the fallback platforms `" + listed +
                "` were found in the response `platforms` object");
}

// {{target}} stands for the operating system alone, so "{{target}}/{{arch}}" becomes
// "linux/x86_64". A placeholder with an unlisted name stays in the text.
std::string fill_endpoint_template(std::string_view endpoint, const RunningTarget& target,
                                   std::string_view current_version) {
    std::string filled(endpoint);
    const std::pair<std::string_view, std::string_view> variables[] = {
        {"current_version", current_version},
        {"target", target.os},
        {"arch", target.arch},
        {"bundle_type", target.bundle_type},
    };
    for (const auto& [name, value] : variables) {
        const std::string plain = "{{" + std::string(name) + "}}";
        replace_all(filled, plain, value);
        // Percent-encoded braces may arrive in either hex case.
        for (const char* open : {"%7B%7B", "%7b%7b"}) {
            // The opening and closing braces vary independently, which gives four encoded patterns
            // for a name; "%7B%7Barch%7d%7d" is matched too.
            for (const char* close : {"%7D%7D", "%7d%7d"}) {
                replace_all(filled, std::string(open) + std::string(name) + close, value);
            }
        }
    }
    return filled;
}

}  // namespace velmora::update
