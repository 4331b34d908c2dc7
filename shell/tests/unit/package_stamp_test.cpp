#include "lib/package_stamp.hpp"

#include <gtest/gtest.h>

#include <string>

using velmora::package::parse_stamp;

TEST(PackageStamp, ReadsTheRecordUpToItsPadding) {
    struct Case {
        std::string record;
        std::string version;
        std::string bundle_type;
    };
    const Case cases[] = {
        {std::string("velmora-package\nversion=0.1.12\nbundle_type=rpm\n") + std::string(40, '\0'),
         "0.1.12", "rpm"},
        // An unpackaged build names no bundle type.
        {"velmora-package\nversion=0.1.11\nbundle_type=\n", "0.1.11", ""},
        // Keys from a later packaging tool are skipped; text after the padding is not read.
        {std::string("velmora-package\nchannel=beta\nversion=2.0.0\n\0bundle_type=deb\n", 45),
         "2.0.0", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto stamp = parse_stamp(c.record);
        EXPECT_EQ(stamp.version, c.version) << c.record;
        EXPECT_EQ(stamp.bundle_type, c.bundle_type) << c.record;
    }
}
