/*
 * Scans the command line for the test switches in test builds; otherwise returns the default
 * options without looking at the arguments.
 */
#include "app/test_options.hpp"

namespace velmora::app {

TestOptions parse_test_options([[maybe_unused]] const std::vector<std::string>& args) {
    TestOptions options;
#ifdef VELMORA_TEST_BUILD
    auto value_of = [](const std::string& arg,
                       const std::string& prefix) -> std::optional<std::string> {
        // Matches at position 0 only: "--start-url=x" gives "x", and "--start-url=" gives a
        // present but empty string. When an option is repeated, the last one wins.
        if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
        return std::nullopt;
    };
    for (const auto& arg : args) {
        if (arg == "--automation")
            options.automation = true;
        else if (auto v = value_of(arg, "--start-url="))
            options.start_url = v;
        else if (auto v = value_of(arg, "--probe-file="))
            options.probe_file = v;
        else if (auto v = value_of(arg, "--ready-file="))
            options.ready_file = v;
    }
#endif
    return options;
}

}  // namespace velmora::app
