/*
 * Encodes text with libqrencode, then walks the module grid row by row and adds one closed square
 * to a single SVG path for each dark module.
 */
#include "auth/qr_svg.hpp"

#include <qrencode.h>

#include <memory>

namespace velmora::server::auth {
namespace {

constexpr int kQuietZone = 4;

struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

Result<std::string, std::string> qr_code_svg(std::string_view text) {
    // The encoder reads up to a NUL, which a string_view need not have.
    const std::string terminated(text);
    std::unique_ptr<QRcode, QrFree> code(QRcode_encodeString8bit(terminated.c_str(), 0, QR_ECLEVEL_M));
    if (!code) return fail(std::string("the text is too long for a QR code"));

    const int width = code->width;
    // The margin is added on both sides: a 21-module code gives a 29-unit view box.
    const int size = width + 2 * kQuietZone;
    // One path of unit squares: the smallest markup that every SVG renderer draws crisply.
    std::string path;
    path.reserve(static_cast<std::size_t>(width * width) * 6);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // The lowest bit of each byte is the colour, 1 for dark; the other bits describe the
            // module's role.
            if (code->data[y * width + x] & 1) {
                // The module at 0,0 becomes "M4 4h1v1h-1z", shifted by the margin.
                path += 'M' + std::to_string(x + kQuietZone) + ' ' + std::to_string(y + kQuietZone) + "h1v1h-1z";
            }
        }
    }
    const auto dimension = std::to_string(size);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + dimension + ' ' + dimension +
           "\" width=\"" + dimension + "\" height=\"" + dimension + "\" shape-rendering=\"crispEdges\">" +
           "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>" + "<path fill=\"black\" d=\"" + path + "\"/></svg>";
}

}  // namespace velmora::server::auth
