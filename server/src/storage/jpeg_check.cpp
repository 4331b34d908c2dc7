#include "storage/jpeg_check.hpp"

namespace velmora::server::storage {

JpegCheck check_jpeg(std::string_view bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return JpegCheck::not_jpeg;
    std::size_t at = 2;
    // The header segments run up to the start of the scan; each is FF, its marker, a length.
    while (at + 4 <= bytes.size()) {
        if (byte(at) != 0xFF) return JpegCheck::not_jpeg;
        const unsigned char marker = byte(at + 1);
        if (marker == 0xFF) {  // fill byte
            at += 1;
            continue;
        }
        if (marker == 0xDA) return JpegCheck::ok;  // start of scan: the image data follows
        if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            return JpegCheck::not_jpeg;  // no standalone markers belong before the scan
        }
        const std::size_t length = (static_cast<std::size_t>(byte(at + 2)) << 8) | byte(at + 3);
        if (length < 2 || at + 2 + length > bytes.size()) return JpegCheck::not_jpeg;
        if (marker == 0xE1) {
            auto payload = bytes.substr(at + 4, length - 2);
            if (payload.starts_with(std::string_view("Exif\0\0", 6)) ||
                payload.starts_with("http://ns.adobe.com/xap/1.0/") ||
                payload.starts_with("http://ns.adobe.com/xmp/extension/")) {
                return JpegCheck::has_metadata;
            }
        }
        at += 2 + length;
    }
    return JpegCheck::not_jpeg;
}

}  // namespace velmora::server::storage
