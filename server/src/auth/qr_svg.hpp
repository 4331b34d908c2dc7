#pragma once
// QR codes as raw SVG markup, the form the client library expects for an authenticator's
// provisioning URI (it adds the data: prefix itself).

#include <string>
#include <string_view>

#include "velmora/result.hpp"

namespace velmora::server::auth {

// The QR code of `text` (error correction M, with the four-module quiet zone scanners need) as
// a standalone <svg> element drawn in black on white. Fails only for text too long to encode.
Result<std::string, std::string> qr_code_svg(std::string_view text);

}  // namespace velmora::server::auth
