/*
 * Turns the page's JSON messages into typed commands and holds the rules applied around them:
 * which pages may call, which URLs may be opened outside and how long a notification may be.
 * parse_message() checks only shape and argument types; whether a URL is acceptable is decided
 * separately by external_target(), which needs the current server's URL. Refusals come back as
 * error texts, or as false for a page.
 */
#include "lib/bridge_command.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "lib/app_config.hpp"
#include "lib/url.hpp"

namespace velmora::bridge {
namespace {

using nlohmann::json;

// Absent and wrongly typed arguments give different texts, each naming command and argument.
// Nothing is converted: a number is refused, not turned into text.
Result<std::string> string_argument(const json& args, const std::string& command,
                                    const char* name) {
    auto found = args.find(name);
    if (found == args.end()) {
        return fail("command `" + command + "`: missing argument `" + name + "`");
    }
    if (!found->is_string()) {
        return fail("command `" + command + "`: argument `" + name + "` must be a string");
    }
    return found->get<std::string>();
}

}  // namespace

Result<Command> parse_message(std::string_view message_json) {
    // With exceptions off, bad JSON yields a discarded value, which the next test catches together
    // with valid JSON that is no object.
    json message = json::parse(message_json, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded() || !message.is_object()) {
        return fail(std::string("malformed command message: expected an object"));
    }
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) {
        return fail(std::string("malformed command message: `cmd` must be a string"));
    }
    const std::string name = cmd->get<std::string>();
    // Unknown names are refused before the arguments are looked at. A new command needs an entry
    // here and its own branch below, or it would be treated as open_external.
    if (name != "open_external" && name != "notify" && name != "check_server" && name != "use_server") {
        return fail("unknown command `" + name + "`");
    }
    auto args = message.find("args");
    if (args == message.end() || !args->is_object()) {
        return fail("command `" + name + "`: arguments must be an object");
    }

    if (name == "notify") {
        auto title = string_argument(*args, name, "title");
        if (!title) return fail(title.error());
        auto body = string_argument(*args, name, "body");
        if (!body) return fail(body.error());
        return Command{Notify{std::move(*title), std::move(*body)}};
    }
    if (name == "check_server" || name == "use_server") {
        auto address = string_argument(*args, name, "address");
        if (!address) return fail(address.error());
        if (name == "check_server") return Command{CheckServer{std::move(*address)}};
        return Command{UseServer{std::move(*address)}};
    }
    // Only open_external is left at this point, because the name check above let just four names
    // through and the other three have returned.
    auto url = string_argument(*args, name, "url");
    if (!url) return fail(url.error());
    return Command{OpenExternal{std::move(*url)}};
}

// The path plays no part, so any page of the bundle passes. A written port is enough to be
// refused, since the entry page has none, and so is a URI that cannot be parsed.
bool may_use_bridge(std::string_view page_uri) {
    g_autoptr(GUri) page = g_uri_parse(std::string(page_uri).c_str(), G_URI_FLAGS_NONE, nullptr);
    g_autoptr(GUri) entry =
        g_uri_parse(std::string(config::kEntryUrl).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!page || !entry) return false;
    // Scheme and host are compared as parsed: the entry page is written in lower case, so a page
    // whose URL differs only by case is still refused rather than guessed at.
    return g_strcmp0(g_uri_get_scheme(page), g_uri_get_scheme(entry)) == 0 &&
           g_strcmp0(g_uri_get_host(page), g_uri_get_host(entry)) == 0 &&
           g_uri_get_port(page) == g_uri_get_port(entry);
}

namespace {

// Whether two URLs share scheme, host and port exactly (the default port written or not).
bool same_origin(std::string_view a, std::string_view b) {
    g_autoptr(GUri) first = g_uri_parse(std::string(a).c_str(), G_URI_FLAGS_NONE, nullptr);
    g_autoptr(GUri) second = g_uri_parse(std::string(b).c_str(), G_URI_FLAGS_NONE, nullptr);
    // A URL without a host has no origin to compare, so two such URLs do not count as equal.
    if (!first || !second || !g_uri_get_host(first) || !g_uri_get_host(second)) return false;
    // Only the first URL, the one to be opened, is tested for user info, so the order of the
    // arguments matters.
    return g_ascii_strcasecmp(g_uri_get_scheme(first), g_uri_get_scheme(second)) == 0 &&
           g_ascii_strcasecmp(g_uri_get_host(first), g_uri_get_host(second)) == 0 &&
           g_uri_get_port(first) == g_uri_get_port(second) && g_uri_get_userinfo(first) == nullptr;
}

}  // namespace

Result<std::string> external_target(std::string_view text, std::string_view backend_url) {
    auto parsed = url::parse_absolute(text);
    if (!parsed) return fail(parsed.error());
    if (parsed->scheme == "https" || parsed->scheme == "mailto") return parsed->text;
    // Without a known server no http URL passes. With one on port 8080, a link to the same host on
    // port 8081 is still blocked.
    if (parsed->scheme == "http" && !backend_url.empty() && same_origin(parsed->text, backend_url)) return parsed->text;
    return fail(std::string("blocked"));
}


// Each round takes one lead byte and the continuation bytes after it. With limit 2, an "a"
// followed by a two-byte letter and a "b" stops at index 3, so the result is 3 bytes long. Text
// within the limit comes back whole, and limit 0 gives an empty string.
std::string first_scalars(std::string_view utf8, std::size_t limit) {
    std::size_t index = 0;
    for (std::size_t count = 0; index < utf8.size() && count < limit; ++count) {
        // Skip the continuation bytes (10xxxxxx) that belong to the scalar just counted.
        ++index;
        while (index < utf8.size() && (static_cast<unsigned char>(utf8[index]) & 0xC0) == 0x80) {
            ++index;
        }
    }
    return std::string(utf8.substr(0, index));
}

// The limits count scalars, not bytes: a title of 80 two-byte letters keeps all its 160 bytes. A
// letter built from several scalars, such as one with a combining accent, can still be split.
Notify shortened(const Notify& notify) {
    return {first_scalars(notify.title, kNotifyTitleLimit),
            first_scalars(notify.body, kNotifyBodyLimit)};
}

}  // namespace velmora::bridge
