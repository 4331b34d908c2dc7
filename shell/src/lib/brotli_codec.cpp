#include "lib/brotli_codec.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <string>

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

Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed,
                                             std::size_t expected_size) {
    std::vector<std::uint8_t> out(expected_size);
    std::size_t out_size = expected_size;
    // A stream longer than expected makes the decoder ask for more output room, which fails the
    // call and is reported as corruption like any other bad stream.
    BrotliDecoderResult result =
        BrotliDecoderDecompress(compressed.size(), compressed.data(), &out_size, out.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return fail(std::string("corrupt compressed asset"));
    if (out_size != expected_size)
        return fail("compressed asset has " + std::to_string(out_size) + " bytes, expected " +
                    std::to_string(expected_size));
    return out;
}

}  // namespace velmora::brotli
