#pragma once
// How the running executable was packaged: its version and bundle type, recorded in the
// executable itself. The build writes the project's version and the configured bundle type into
// the ".velmora_package" section; packaging/stamp-package rewrites that section when it packages
// the one release build as a .deb, an .rpm or an AppImage, so every package of a build reports
// its own version and is updated the way it was installed.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::package {

// The fixed size of the section; a stamp is a NUL-padded text of "key=value" lines after the
// first line "velmora-package".
inline constexpr std::size_t kStampSize = 256;

struct Stamp {
    std::string version;      // empty when the record names none
    std::string bundle_type;  // empty for an unpackaged build
};

// Reads a stamp record; the text ends at the first NUL. Unknown keys are ignored, so later
// packaging tools may record more.
Stamp parse_stamp(std::string_view record);

// The running executable's own stamp.
const Stamp& current();

}  // namespace velmora::package
