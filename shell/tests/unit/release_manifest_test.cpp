/*
 * Tests how an update is found: fill_endpoint_template builds the address to ask, parse_manifest
 * reads the JSON answer, version ordering tells whether it is newer, and select_download picks the
 * file for the running target. A manifest lists its downloads either under `platforms` or as one
 * top-level `url` and `signature`. Problems are reported as exact messages that name the field or
 * the keys involved.
 */
#include "lib/release_manifest.hpp"

#include <gtest/gtest.h>

namespace velmora::update {
namespace {

// Operating system, architecture and bundle type; the first two joined by a dash form the plain
// platform key, and the third is appended for the bundle key.
const RunningTarget kAppImage{"linux", "x86_64", "appimage"};
const RunningTarget kUnpackaged{"linux", "x86_64", "unknown"};

TEST(ReleaseManifest, ReadsAllFields) {
    auto manifest = parse_manifest(R"({
        "version": "0.2.0", "notes": "Faster start", "pub_date": "2026-12-01T10:00:00.5+01:00",
        "platforms": {"linux-x86_64": {"url": "https://dl.example/v.AppImage", "signature": "c2ln"}}
    })");
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest->version.to_string(), "0.2.0");
    EXPECT_EQ(manifest->notes, "Faster start");
    // The date is checked while parsing but kept as the original text, with its fraction and
    // offset.
    EXPECT_EQ(manifest->pub_date, "2026-12-01T10:00:00.5+01:00");
    EXPECT_EQ(manifest->platforms.at("linux-x86_64").url, "https://dl.example/v.AppImage");
}

TEST(ReleaseManifest, RefusesBadDocumentsWithTheirReason) {
    // 2026 is not a leap year, so February 29 is out of range just like month 13. A time without
    // `Z` or an offset counts as ending too early. A top-level `url` selects the single-download
    // form, which is why the missing field is then `signature`.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"platforms": {}})", "missing field `version`"},
        {R"({"version": 2, "platforms": {}})", "invalid type for `version`: expected a string"},
        {R"({"version": "1.0.0", "pub_date": "2026-13-01T00:00:00Z", "platforms": {}})",
         "invalid value for `pub_date`: input is out of range"},
        {R"({"version": "1.0.0", "pub_date": "2026-02-29T00:00:00Z", "platforms": {}})",
         "invalid value for `pub_date`: input is out of range"},
        {R"({"version": "1.0.0", "pub_date": "2026-01-31T08:05:09", "platforms": {}})",
         "invalid value for `pub_date`: premature end of input"},
        {R"({"version": "1.0.0", "pub_date": "31/01/2026", "platforms": {}})",
         "invalid value for `pub_date`: input contains invalid characters"},
        {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://a"}}})",
         "missing field `signature` in `platforms.linux-x86_64`"},
        {R"({"version": "1.0.0", "url": "https://a"})", "missing field `signature`"},
        {R"({"version": "1.0.0"})",
         "missing field `platforms` (or the top-level `url` and `signature`)"},
        {R"({"version": "1.0.0", "notes": 3, "platforms": {}})",
         "invalid type for `notes`: expected a string"},
    };
    for (const auto& [body, error] : cases) {
        auto manifest = parse_manifest(body);
        ASSERT_FALSE(manifest.ok()) << body;
        EXPECT_EQ(manifest.error(), error) << body;
    }
    auto invalid_version = parse_manifest(R"({"version": "v1.0", "platforms": {}})");
    ASSERT_FALSE(invalid_version.ok());
    // Just the prefix is compared; the reason after it is left open.
    EXPECT_TRUE(invalid_version.error().starts_with("invalid value for `version`: "));
    auto not_json = parse_manifest("<html>");
    ASSERT_FALSE(not_json.ok());
    EXPECT_NE(not_json.error().find("parse error"), std::string::npos) << not_json.error();
}

TEST(ReleaseManifest, NewerMeansGreaterUnderSemanticVersionOrdering) {
    const auto current = *semver::parse("0.1.11");
    // Parts compare as numbers, so 0.1.9 is below 0.1.11 although it sorts after it as text. A
    // pre-release ranks below its own release but above earlier ones, and build metadata does not
    // make a version newer.
    const std::pair<const char*, bool> cases[] = {
        {"0.1.11", false},     {"0.1.9", false},       {"0.1.12", true},          {"0.2.0", true},
        {"0.1.12-rc.1", true}, {"0.1.11-rc.1", false}, {"0.1.11+build.5", false},
    };
    for (const auto& [version, newer] : cases) {
        EXPECT_EQ(*semver::parse(version) > current, newer) << version;
    }
}

TEST(ReleaseTarget, PrefersTheBundleKeyThenThePlainOne) {
    auto manifest = *parse_manifest(R"({"version": "1.0.0", "platforms": {
        "linux-x86_64": {"url": "https://plain", "signature": "s1"},
        "linux-x86_64-appimage": {"url": "https://appimage", "signature": "s2"},
        "linux-aarch64": {"url": "https://arm", "signature": "s3"}}})");
    EXPECT_EQ(select_download(manifest, kAppImage)->url, "https://appimage");
    EXPECT_EQ(select_download(manifest, kUnpackaged)->url, "https://plain");
    // There is no `linux-x86_64-deb` key, so the choice falls back to the plain one, as it does
    // for the `unknown` bundle type above.
    EXPECT_EQ(select_download(manifest, {"linux", "x86_64", "deb"})->url, "https://plain");

    auto single =
        *parse_manifest(R"({"version": "1.0.0", "url": "https://one", "signature": "s"})");
    // The single form has no platform keys, so its one download is returned without matching the
    // target.
    EXPECT_EQ(select_download(single, kAppImage)->url, "https://one");
}

TEST(ReleaseTarget, NoFittingKeyNamesTheKeysTried) {
    auto manifest = *parse_manifest(R"({"version": "1.0.0", "platforms": {
        "windows-x86_64": {"url": "https://win", "signature": "s"}}})");
    auto chosen = select_download(manifest, kAppImage);
    ASSERT_FALSE(chosen.ok());
    // The message lists the keys in the order they were tried, bundle key first.
    EXPECT_EQ(chosen.error(),
              "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were "
              "found in the response `platforms` object");
}

TEST(EndpointTemplate, ReplacesPlainAndPercentEncodedVariables) {
    EXPECT_EQ(fill_endpoint_template(
                  "https://dl.example/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}",
                  kAppImage, "0.1.11"),
              "https://dl.example/linux/x86_64/0.1.11?b=appimage");
    // A URL library may have percent-encoded the braces, so `%7B` and `%7b` must both be
    // recognised.
    EXPECT_EQ(
        fill_endpoint_template("https://dl.example/%7B%7Bcurrent_version%7D%7D/%7b%7barch%7d%7d",
                               kAppImage, "0.1.11"),
        "https://dl.example/0.1.11/x86_64");
    // An address without variables has to come back unchanged, which allows a fixed file as the
    // endpoint.
    EXPECT_EQ(
        fill_endpoint_template("https://dl.example/downloads/latest.json", kAppImage, "0.1.11"),
        "https://dl.example/downloads/latest.json");
}

}  // namespace
}  // namespace velmora::update
