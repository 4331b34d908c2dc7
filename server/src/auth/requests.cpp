/*
 * Turns request bodies into typed values or an AuthError for the client. parse_body_object runs
 * first and yields a JSON object, from which the field readers then pick members by name. They
 * treat an explicit null like a missing field. Address, PKCE and password rules are applied here
 * too, so handlers receive values that have already been checked.
 */
#include "auth/requests.hpp"

#include <algorithm>
#include <cctype>

namespace velmora::server::auth {
namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives code points: "é"
// is C3 A9 and counts as 1.
std::size_t utf8_length(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

Result<nlohmann::json, AuthError> parse_body_object(const HttpRequest& request) {
    // An empty body also passes this test, so a request without a body acts like {} and fails only
    // where a field is required.
    if (std::all_of(request.body.begin(), request.body.end(), [](unsigned char c) { return std::isspace(c); })) {
        return nlohmann::json::object();
    }
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return fail(AuthError{400, "bad_json", "Could not parse request body as JSON"});
    if (!body.is_object()) return fail(AuthError{400, "bad_json", "Request body must be a JSON object"});
    return body;
}

std::string normalize_email(std::string_view email) {
    while (!email.empty() && std::isspace(static_cast<unsigned char>(email.front()))) email.remove_prefix(1);
    while (!email.empty() && std::isspace(static_cast<unsigned char>(email.back()))) email.remove_suffix(1);
    std::string out(email);
    // Lowering goes byte by byte; in the "C" locale only ASCII letters change, so multi-byte
    // characters stay intact.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A practical filter, not the full mail grammar; quoted local parts, for example, are refused. The
// limits of 254 and 64 count bytes. Callers should normalise first, because surrounding spaces are
// refused.
bool is_valid_email(std::string_view email) {
    if (email.empty() || email.size() > 254) return false;
    const auto at = email.find('@');
    // Exactly one '@' is allowed, and not in first place, so `local` is never empty when front()
    // and back() are read below.
    if (at == 0 || at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) return false;
    const auto local = email.substr(0, at);
    const auto domain = email.substr(at + 1);
    if (local.size() > 64 || domain.size() < 3) return false;
    const auto dot = domain.rfind('.');
    // The last dot needs a character on each side: in "a.b" it is at 1 and 1 + 2 fits the size of
    // 3, while in "ab." it is at 2 and 4 exceeds 3.
    if (dot == std::string_view::npos || dot == 0 || dot + 2 > domain.size() || domain.front() == '-' ||
        domain.find("..") != std::string_view::npos || local.find("..") != std::string_view::npos ||
        local.front() == '.' || local.back() == '.') {
        return false;
    }
    const auto bad = [](unsigned char c) {
        return c <= 0x20 || c == 0x7f || c == '"' || c == '(' || c == ')' || c == ',' || c == ':' || c == ';' ||
               c == '<' || c == '>' || c == '[' || c == ']' || c == '\\';
    };
    if (std::any_of(local.begin(), local.end(), bad)) return false;
    // Bytes from 0x80 up let internationalised domains through in UTF-8.
    return std::all_of(domain.begin(), domain.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c >= 0x80;
    });
}

Result<std::string, AuthError> required_email(const nlohmann::json& body, const char* field) {
    const auto it = body.find(field);
    // A missing field, null and "" share one message. A string of spaces gets past this test and
    // fails as an invalid format once it is trimmed.
    if (it == body.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) {
        return fail(validation_error("An email address is required"));
    }
    if (!it->is_string()) return fail(validation_error(std::string(field) + " must be a string"));
    auto email = normalize_email(it->get_ref<const std::string&>());
    if (!is_valid_email(email)) {
        return fail(AuthError{400, "email_address_invalid", "Unable to validate email address: invalid format"});
    }
    return email;
}

Result<std::string, AuthError> required_string(const nlohmann::json& body, const char* field) {
    const auto it = body.find(field);
    if (it == body.end() || it->is_null()) return fail(validation_error(std::string(field) + " is required"));
    if (!it->is_string()) return fail(validation_error(std::string(field) + " must be a string"));
    if (it->get_ref<const std::string&>().empty()) return fail(validation_error(std::string(field) + " is required"));
    return it->get<std::string>();
}

// An empty string is returned as a present value, unlike in required_string; callers that need
// text must check for it.
Result<std::optional<std::string>, AuthError> optional_string(const nlohmann::json& body, const char* field) {
    const auto it = body.find(field);
    if (it == body.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return fail(validation_error(std::string(field) + " must be a string"));
    return std::optional<std::string>(it->get<std::string>());
}

Result<nlohmann::json, AuthError> optional_object(const nlohmann::json& body, const char* field) {
    const auto it = body.find(field);
    if (it == body.end() || it->is_null()) return nlohmann::json::object();
    if (!it->is_object()) return fail(validation_error(std::string(field) + " must be an object"));
    return *it;
}

Result<std::optional<PkceChallenge>, AuthError> optional_pkce(const nlohmann::json& body) {
    auto challenge = optional_string(body, "code_challenge");
    if (!challenge) return fail(challenge.error());
    auto method = optional_string(body, "code_challenge_method");
    if (!method) return fail(method.error());
    if (!*challenge && !*method) return std::optional<PkceChallenge>();
    // Half a pair is an error, so a client that meant to use PKCE is told, instead of silently
    // getting a link without it.
    if (!*challenge || !*method) {
        return fail(validation_error("PKCE flow requires code_challenge_method and code_challenge"));
    }
    auto parsed_method = parse_pkce_method(**method);
    if (!parsed_method) return fail(validation_error(parsed_method.error()));
    // The length rule also catches an empty challenge, which optional_string lets through.
    if (!is_valid_pkce_text(**challenge)) {
        return fail(validation_error("code_challenge must be 43 to 128 characters of [A-Za-z0-9-._~]"));
    }
    return std::optional<PkceChallenge>(PkceChallenge{**challenge, *parsed_method});
}

// Collects all the reasons before failing, so the client can show them together: "short" gives
// both "length" and "characters".
Result<void, AuthError> check_password_strength(std::string_view password) {
    constexpr std::size_t kMinLength = 12;
    // The same characters the screens count: ASCII letters and digits.
    const bool has_letter = std::any_of(password.begin(), password.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    const bool has_digit = std::any_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; });
    auto reasons = nlohmann::json::array();
    // Length is in code points: "passwörter1" takes 12 bytes but has 11 characters, so it is too
    // short.
    if (utf8_length(password) < kMinLength) reasons.push_back("length");
    if (!has_letter || !has_digit) reasons.push_back("characters");
    if (reasons.empty()) return {};
    AuthError error{422, "weak_password",
                    "Password should be at least 12 characters and contain a letter and a digit."};
    // For a password that is only too short, this builds {"weak_password": {"reasons":
    // ["length"]}}.
    error.extra = {{"weak_password", {{"reasons", std::move(reasons)}}}};
    return fail(std::move(error));
}

}  // namespace velmora::server::auth
