#include "lib/package_stamp.hpp"

#include "build_settings.hpp"

// In its own section, so packaging can find and rewrite it without rebuilding; `used` keeps it
// in the executable and the record is read through an opaque pointer below, so the compiler never
// folds the build-time text into the code that reads it.
extern "C" {
__attribute__((section(".velmora_package"), used, aligned(1)))
const char velmora_package_stamp[velmora::package::kStampSize] = VELMORA_PACKAGE_STAMP;
}

namespace velmora::package {

Stamp parse_stamp(std::string_view record) {
    record = record.substr(0, record.find('\0'));
    Stamp stamp;
    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = record.find('\n', start);
        if (end == std::string_view::npos) end = record.size();
        const std::string_view line = record.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "version") stamp.version = std::string(value);
        if (key == "bundle_type") stamp.bundle_type = std::string(value);
    }
    return stamp;
}

const Stamp& current() {
    static const Stamp stamp = [] {
        const char* record = velmora_package_stamp;
        asm volatile("" : "+r"(record));
        return parse_stamp(std::string_view(record, kStampSize));
    }();
    return stamp;
}

}  // namespace velmora::package
