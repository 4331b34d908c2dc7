/*
 * Tests how bundled files are found, unpacked and labelled: path fallback, request-path decoding,
 * brotli round trips, content types and script hashes. Most tests walk a table of cases and attach
 * the input to a failure, so the failing case can be told from the output. Bundle supplies a small
 * in-memory asset table for the tests that need a lookup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/asset_resolver.hpp"
#include "lib/asset_table.hpp"
#include "lib/brotli_codec.hpp"
#include "lib/content_type.hpp"
#include "lib/digest.hpp"

namespace assets = velmora::assets;

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// A small bundle built the way the embedder builds the real one: compressed bytes, sorted paths.
struct Bundle {
    // Keep the paths in sorted order when adding a file, and add its size below, where entries are
    // addressed by position.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"/about.html", velmora::brotli::compress(bytes_of("<p>about</p>"))},
        {"/assets/app.js", velmora::brotli::compress(bytes_of("export const x = 1;"))},
        {"/docs/index.html", velmora::brotli::compress(bytes_of("<p>docs</p>"))},
        {"/index.html",
         velmora::brotli::compress(bytes_of("<!doctype html><title>Velmora</title>"))},
    };
    std::vector<assets::Asset> table_assets;
    Bundle() {
        for (const auto& [path, compressed] : files)
            table_assets.push_back({path, compressed, 0, "text/html"});
        // These are the lengths before compression, in the order of files: "<p>about</p>" has 12
        // bytes and "export const x = 1;" has 19. Editing a text above means changing its number
        // here.
        table_assets[0].size = 12;
        table_assets[1].size = 19;
        table_assets[2].size = 11;
        table_assets[3].size = 37;
    }
    assets::AssetTable table() const { return assets::AssetTable(table_assets, {}); }
};

}  // namespace

// The order tried is the exact path, the path with .html, the path with /index.html, and last the
// entry page. Each step past the first adds one log line, so the expected logs fix the order as
// well as the result.
TEST(AssetResolution, FallsBackThroughHtmlAndIndexToTheEntryPage) {
    Bundle bundle;
    const auto table = bundle.table();
    struct Case {
        std::string path;
        std::string served;
        std::vector<std::string> log;
    };
    // "/docs" stops at its own index page, while "/students/42/record" matches nothing and runs
    // through to the entry page. For "/" the index step already gives /index.html, so its log has
    // two lines rather than three.
    const std::vector<Case> cases = {
        {"/assets/app.js", "/assets/app.js", {}},
        {"/about", "/about.html", {"Asset `/about` not found; fallback to /about.html"}},
        {"/docs",
         "/docs/index.html",
         {"Asset `/docs` not found; fallback to /docs.html",
          "Asset `/docs` not found; fallback to /docs/index.html"}},
        {"/",
         "/index.html",
         {"Asset `/` not found; fallback to /.html",
          "Asset `/` not found; fallback to /index.html"}},
        {"/students/42/record",
         "/index.html",
         {"Asset `/students/42/record` not found; fallback to /students/42/record.html",
          "Asset `/students/42/record` not found; fallback to /students/42/record/index.html",
          "Asset `/students/42/record` not found; fallback to index.html"}},
    };
    for (const auto& c : cases) {
        auto resolution = assets::resolve(table, c.path);
        // An ASSERT leaves the test at once, which keeps the next line from following a null
        // pointer.
        ASSERT_NE(resolution.asset, nullptr) << c.path;
        EXPECT_EQ(resolution.asset->path, c.served) << c.path;
        EXPECT_EQ(resolution.fallback_log, c.log) << c.path;
    }
}

TEST(AssetResolution, RequestPathsAreDecodedAndTraversalRefused) {
    struct Case {
        std::string raw;
        std::string expected;  // empty: refused
    };
    // Accepted paths lose their query and fragment, gain a missing leading slash and have escapes
    // decoded: %C3%A9 becomes the two bytes of é and %20 a space. Refused are a ".." segment,
    // plain or written as %2e%2e, an encoded null byte, and escapes without two hex digits.
    // "/a/../index.html" is refused too, although it would end inside the bundle.
    const std::vector<Case> cases = {
        {"/index.html", "/index.html"},
        {"", "/"},
        {"students/7", "/students/7"},
        {"/join?code=ABC#top", "/join"},
        {"/caf%C3%A9%20menu", "/caf\xC3\xA9 menu"},
        {"/a/../index.html", ""},
        {"/%2e%2e/etc/passwd", ""},
        {"/..", ""},
        {"/x%00.js", ""},
        {"/bad%zz", ""},
        {"/bad%4", ""},
    };
    for (const auto& c : cases) {
        auto path = assets::request_path(c.raw);
        // An empty expectation can stand for refusal because an accepted path has at least the
        // leading slash; even an empty request gives "/".
        if (c.expected.empty()) {
            EXPECT_FALSE(path.ok()) << c.raw;
        } else {
            ASSERT_TRUE(path.ok()) << c.raw << ": " << path.error();
            EXPECT_EQ(*path, c.expected);
        }
    }
    EXPECT_TRUE(assets::request_path("/notes..txt").ok()) << "dots inside a name are not traversal";
}

TEST(AssetTable, DecompressesExactBytesAndRejectsCorruption) {
    Bundle bundle;
    const auto table = bundle.table();
    auto js = assets::decompress(*table.find("/assets/app.js"));
    ASSERT_TRUE(js.ok()) << js.error();
    EXPECT_EQ(*js, bytes_of("export const x = 1;"));
    EXPECT_EQ(table.find("/missing"), nullptr);

    // Entry 1 is app.js. Half of its stream has to give an error, not a shortened file.
    std::vector<std::uint8_t> corrupt = bundle.files[1].second;
    corrupt.resize(corrupt.size() / 2);
    EXPECT_FALSE(velmora::brotli::decompress(corrupt, 19).ok());
    // The stream is intact here, but 18 is one less than the real 19 bytes, so the expected size
    // must be checked as well.
    EXPECT_FALSE(velmora::brotli::decompress(bundle.files[1].second, 18).ok())
        << "a size mismatch is corruption";

    // Compressing nothing still has to give a stream that can be decoded, with 0 as a valid
    // expected size.
    const std::vector<std::uint8_t> empty;
    auto round_trip = velmora::brotli::decompress(velmora::brotli::compress(empty), 0);
    ASSERT_TRUE(round_trip.ok());
    EXPECT_TRUE(round_trip->empty());
}

// Files of different sizes one after another reuse the decoder's large blocks; each must still
// come out whole, including one larger than any block kept so far and one after a failed stream.
TEST(AssetTable, LargeFilesInTurnComeOutWhole) {
    // Makes text that is the same on every run for a given seed; the 32-bit state wraps around by
    // design. The remainder of 14 covers the 14 characters of the literal and leaves out its
    // terminating null.
    auto file_of = [](std::size_t size, unsigned seed) {
        std::vector<std::uint8_t> bytes(size);
        std::uint32_t state = seed;
        for (auto& byte : bytes) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>("abcdefgh ;{}()"[(state >> 24) % 14]);
        }
        return bytes;
    };
    unsigned seed = 1;
    // The sizes go down, up past the earlier ones, down to 10 bytes, then back to the first size.
    // Each round has its own seed, so the two 150,000-byte files differ and leftovers from the
    // first would show in the last.
    for (std::size_t size : {150'000u, 70'000u, 400'000u, 10u, 150'000u}) {
        const auto original = file_of(size, seed++);
        const auto packed = velmora::brotli::compress(original);
        // The cut stream is decoded before the whole one in every round, so each successful decode
        // directly follows a failed one.
        auto truncated = packed;
        truncated.resize(truncated.size() / 2);
        EXPECT_FALSE(velmora::brotli::decompress(truncated, size).ok()) << size;
        auto unpacked = velmora::brotli::decompress(packed, size);
        ASSERT_TRUE(unpacked.ok()) << size << ": " << unpacked.error();
        EXPECT_TRUE(*unpacked == original) << size;
    }
}

TEST(ContentType, ByExtensionThenByContent) {
    struct Case {
        std::string path;
        std::string content;
        std::string expected;
    };
    // The first group has empty content, so only the extension can give the answer, in upper case
    // too. Literals with null bytes need an explicit length, since a string built from a plain
    // pointer ends at the first null: "wOF2\0\1" arrives as just the four letters "wOF2", which
    // must be enough to recognise the font.
    const std::vector<Case> cases = {
        {"/assets/index-abc.js", "", "text/javascript"},
        {"/index.html", "", "text/html"},
        {"/assets/index.CSS", "", "text/css"},
        {"/metadata.json", "", "application/json"},
        {"/fonts/roboto-flex-latin-wght-normal.woff2", "", "font/woff2"},
        {"/favicon.ico", "", "image/vnd.microsoft.icon"},
        {"/fonts/OFL-LICENSE.txt", "", "text/plain"},
        {"/icon.png", "", "image/png"},
        // No extension (or an unknown one): the content decides.
        {"/LICENSE", "Copyright", "text/plain"},
        {"/page", "  <!DOCTYPE html><html>", "text/html"},
        {"/_redirects", "{\"rewrites\": []}", "application/json"},
        {"/chunk", "import{a as b}from\"./x.js\";", "text/javascript"},
        {"/style", "@font-face{font-family:x}", "text/css"},
        {"/logo", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "image/png"},
        {"/icon.unknown", std::string("\0\0\1\0\1\0", 6), "image/vnd.microsoft.icon"},
        {"/font", "wOF2\0\1", "font/woff2"},
        {"/blob", std::string("\xff\xfe\x00\x81", 4), "application/octet-stream"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> content(c.content.begin(), c.content.end());
        EXPECT_EQ(velmora::content_type::determine(c.path, content), c.expected) << c.path;
    }
}

TEST(ScriptHash, IsBase64Sha256AsCspSource) {
    // SHA-256("abc") in base64.
    EXPECT_EQ(velmora::digest::csp_sha256_source(bytes_of("abc")),
              "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // Empty input must still give a full hash: 8 characters for "'sha256-", 44 for the base64 of
    // 32 bytes, and the closing quote make 53.
    EXPECT_EQ(velmora::digest::csp_sha256_source(bytes_of("")).size(), 53u);
}
