#include "lib/brotli_codec.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>

namespace velmora::brotli {

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t out_size = out.size();
    // The highest quality costs only build time; decompression speed does not depend on it.
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), bytes.data(), &out_size, out.data())) {
        out.clear();
        return out;
    }
    out.resize(out_size);
    return out;
}

namespace {

// The decoder works through a window buffer as large as the file (up to the stream's window),
// allocated and freed for every file. Blocks that large come fresh from the kernel each time, and
// touching their pages cost more than the decoding itself; so each thread keeps its last large
// block for the next file.
constexpr std::size_t kKeptBlockFrom = 64 * 1024;
constexpr std::size_t kKeptBlockUpTo = 8 * 1024 * 1024;
constexpr std::size_t kHeader = alignof(std::max_align_t);

struct KeptBlock {
    void* block = nullptr;
    std::size_t size = 0;
    ~KeptBlock() { std::free(block); }
};
thread_local KeptBlock kept;

void* take_block(void*, std::size_t size) {
    if (size >= kKeptBlockFrom && kept.block && kept.size >= size) {
        return static_cast<std::byte*>(std::exchange(kept.block, nullptr)) + kHeader;
    }
    auto* block = static_cast<std::byte*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    return block + kHeader;
}

void give_back_block(void*, void* payload) {
    if (!payload) return;
    auto* block = static_cast<std::byte*>(payload) - kHeader;
    const std::size_t size = *reinterpret_cast<std::size_t*>(block);
    if (size >= kKeptBlockFrom && size <= kKeptBlockUpTo && (!kept.block || kept.size <= size)) {
        std::free(std::exchange(kept.block, block));
        kept.size = size;
        return;
    }
    std::free(block);
}

}  // namespace

Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed,
                                             std::size_t expected_size) {
    std::vector<std::uint8_t> out(expected_size);
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(take_block, give_back_block, nullptr);
    if (!decoder) return fail(std::string("out of memory decompressing an asset"));
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    std::size_t available_out = expected_size;
    std::uint8_t* next_out = out.data();
    // A stream longer than expected makes the decoder ask for more output room, which is reported
    // as corruption like any other bad stream.
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
    BrotliDecoderDestroyInstance(decoder);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return fail(std::string("corrupt compressed asset"));
    const std::size_t out_size = expected_size - available_out;
    if (out_size != expected_size)
        return fail("compressed asset has " + std::to_string(out_size) + " bytes, expected " +
                    std::to_string(expected_size));
    return out;
}

}  // namespace velmora::brotli
