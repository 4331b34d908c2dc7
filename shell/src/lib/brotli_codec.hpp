#pragma once
// Brotli compression for the asset table: files are compressed when the executable is built and
// decompressed when the page asks for them.

#include <cstdint>
#include <span>
#include <vector>

#include "velmora/result.hpp"

namespace velmora::brotli {

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> bytes);

// Decompresses into a buffer of exactly expected_size bytes; anything else is corrupt data.
Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed,
                                             std::size_t expected_size);

}  // namespace velmora::brotli
