/*
 * Reduces a suggested download name to a bare file name and finds a variant of a name that is not
 * in use. The two functions do not call each other: free_file_name takes its name as given, so
 * cleaning with plain_file_name has to come before it.
 */
#include "lib/download_name.hpp"

namespace velmora::downloads {

std::string plain_file_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (const char c : suggested) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
    }
    // Control characters are already gone, so a dot hidden behind one is trimmed as well.
    // "docs/..b.csv " ends as "b.csv".
    const auto first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name.empty() ? std::string("download") : name;
}

std::string free_file_name(std::string_view name, const std::function<bool(const std::string&)>& taken) {
    std::string whole(name);
    if (!taken(whole)) return whole;
    const auto dot = name.find_last_of('.');
    // A dot at position 0 does not start an extension: ".env" becomes ".env (2)", while "a.tar.gz"
    // becomes "a.tar (2).gz".
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    const std::string stem(has_extension ? name.substr(0, dot) : name);
    const std::string extension(has_extension ? name.substr(dot) : std::string_view());
    for (int n = 2; n <= 1000; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (!taken(candidate)) return candidate;
    }
    return {};
}

}  // namespace velmora::downloads
