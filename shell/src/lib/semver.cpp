/*
 * Reads version texts strictly and puts versions in order. parse cuts the text from the back:
 * build metadata first, then the pre-release, and what is left must be exactly three numbers.
 * compare relies on what parse has refused, above all leading zeros in numeric identifiers. The
 * functions share no state, and parse errors quote the whole text given.
 */
#include "lib/semver.hpp"

#include <algorithm>
#include <charconv>

namespace velmora::semver {
namespace {

// all_of is true for an empty range, so the empty text has to be refused separately.
bool is_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
    if (!is_digits(part))
        return fail("invalid " + std::string(what) + " number \"" + std::string(part) + "\"");
    // A single "0" is valid; "01" is not.
    if (part.size() > 1 && part[0] == '0')
        return fail(std::string(what) + " number has a leading zero");
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // A number beyond 64 bits, such as 18446744073709551616, is refused here and does not wrap
    // around.
    if (ec != std::errc() || end != part.data() + part.size())
        return fail(std::string(what) + " number is too large");
    return value;
}

// numeric_rules is set for pre-releases only: "007" is refused there but accepted as build
// metadata. "00a" passes in both, as it is not all digits.
Result<std::vector<std::string>> split_identifiers(std::string_view text, bool numeric_rules) {
    std::vector<std::string> identifiers;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        std::string_view id = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Also catches doubled and trailing dots: for "rc." the second round starts at 3, the end
        // of the text, and gets an empty identifier.
        if (id.empty()) return fail(std::string("empty identifier"));
        if (!std::all_of(id.begin(), id.end(), is_identifier_char))
            return fail("invalid identifier \"" + std::string(id) + "\"");
        if (numeric_rules && is_digits(id) && id.size() > 1 && id[0] == '0')
            return fail("numeric identifier \"" + std::string(id) + "\" has a leading zero");
        identifiers.emplace_back(id);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return identifiers;
}

// Numeric identifiers are compared as digit strings and never converted, so their length has no
// limit.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    bool a_num = is_digits(a);
    bool b_num = is_digits(b);
    if (a_num && b_num) {
        // Without leading zeros the longer number is the larger one: "9" sorts below "10", though
        // plain text order would reverse them. A Version filled in by hand must keep to that rule.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

// The calls need their std:: prefix, because this member's name hides the library function. A
// version that came from parse gives back its original text.
std::string Version::to_string() const {
    std::string text =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre_release.size(); ++i)
        text += (i == 0 ? "-" : ".") + pre_release[i];
    if (!build.empty()) text += "+" + build;
    return text;
}

Result<Version> parse(std::string_view text) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    Version version;
    std::string_view core = text;
    // The plus sign must be handled before the hyphen, since build metadata may contain hyphens:
    // "1.0.0+a-b" has no pre-release.
    std::size_t plus = core.find('+');
    if (plus != std::string_view::npos) {
        auto build = split_identifiers(core.substr(plus + 1), false);
        if (!build) return fail("invalid build metadata in " + quoted + ": " + build.error());
        version.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
    }
    // Only the first hyphen separates; "1.0.0-rc-1" has the single identifier "rc-1". Cutting the
    // pre-release off also keeps its dots out of the count below.
    std::size_t dash = core.find('-');
    if (dash != std::string_view::npos) {
        auto pre = split_identifiers(core.substr(dash + 1), true);
        if (!pre) return fail("invalid pre-release in " + quoted + ": " + pre.error());
        version.pre_release = std::move(pre.value());
        core = core.substr(0, dash);
    }
    std::size_t first = core.find('.');
    // When the first dot is missing, `second` is npos as well; searching from npos + 1 would wrap
    // around to the start.
    std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos ||
        core.find('.', second + 1) != std::string_view::npos)
        return fail("version " + quoted + " is not MAJOR.MINOR.PATCH");
    auto major = parse_number(core.substr(0, first), "major");
    if (!major) return fail(major.error() + " in " + quoted);
    auto minor = parse_number(core.substr(first + 1, second - first - 1), "minor");
    if (!minor) return fail(minor.error() + " in " + quoted);
    auto patch = parse_number(core.substr(second + 1), "patch");
    if (!patch) return fail(patch.error() + " in " + quoted);
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // A release outranks any of its pre-releases.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
    }
    // With all shared identifiers equal, the longer list ranks higher: "1.0.0-rc" comes before
    // "1.0.0-rc.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace velmora::semver
