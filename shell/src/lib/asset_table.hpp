#pragma once
// The compiled-in client bundle: an immutable, sorted table of brotli-compressed files and the
// CSP hashes of its script chunks. The build-time embedder (shell/tools/embed_assets.cpp)
// generates the one instance the executable contains.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "velmora/result.hpp"

namespace velmora::assets {

struct Asset {
    std::string_view path;  // absolute request path, e.g. "/index.html"
    std::span<const std::uint8_t> compressed;
    std::size_t size;       // uncompressed size in bytes
    std::string_view mime;  // decided when the table was generated
};

class AssetTable {
public:
    // assets must be sorted by path; the generator guarantees it.
    AssetTable(std::span<const Asset> assets, std::span<const std::string_view> script_hashes)
        : assets_(assets), script_hashes_(script_hashes) {}

    const Asset* find(std::string_view path) const;
    std::span<const Asset> assets() const { return assets_; }
    // One "'sha256-…'" source expression per script chunk.
    std::span<const std::string_view> script_hashes() const { return script_hashes_; }

private:
    std::span<const Asset> assets_;
    std::span<const std::string_view> script_hashes_;
};

Result<std::vector<std::uint8_t>> decompress(const Asset& asset);

// The bundle compiled into the executable (defined by the generated asset_table.cpp).
const AssetTable& compiled_table();

}  // namespace velmora::assets
