/*
 * Turns WebSocket text frames into Message values and back, in either protocol version. Decoding
 * reduces both layouts to the same five JSON values, so one routine checks them and both versions
 * accept and refuse the same content. Malformed frames come back as an error text; nothing is kept
 * between calls.
 */
#include "realtime/frame.hpp"

namespace velmora::server::realtime {
namespace {

// An integer is kept as its decimal text, so 7 and "7" both give "7" and go back out as a string.
// Null gives no ref, which differs from an empty string, and 1.5 is refused.
Result<std::optional<std::string>, std::string> read_ref(const nlohmann::json& value, const char* what) {
    if (value.is_null()) return std::optional<std::string>{};
    if (value.is_string()) return std::optional<std::string>{value.get<std::string>()};
    if (value.is_number_integer()) return std::optional<std::string>{value.dump()};
    return fail(std::string(what) + " must be a string, a number or null");
}

// Absence is written as null rather than "", so read_ref would read the same ref back.
nlohmann::json write_ref(const std::optional<std::string>& ref) {
    return ref ? nlohmann::json(*ref) : nlohmann::json(nullptr);
}

Result<Message, std::string> build(const nlohmann::json& join_ref, const nlohmann::json& ref,
                                   const nlohmann::json& topic, const nlohmann::json& event,
                                   const nlohmann::json& payload) {
    Message message;
    auto join = read_ref(join_ref, "join_ref");
    if (!join) return fail(join.error());
    auto own = read_ref(ref, "ref");
    if (!own) return fail(own.error());
    // The type test has to come first: get_ref throws when the value is not a string.
    if (!topic.is_string() || topic.get_ref<const std::string&>().empty()) return fail(std::string("topic must be a non-empty string"));
    if (!event.is_string() || event.get_ref<const std::string&>().empty()) return fail(std::string("event must be a non-empty string"));
    if (!payload.is_object()) return fail(std::string("payload must be an object"));
    message.join_ref = *join;
    message.ref = *own;
    message.topic = topic.get<std::string>();
    message.event = event.get<std::string>();
    message.payload = payload;
    return message;
}

}  // namespace

Result<Message, std::string> parse_frame(std::string_view text, ProtocolVersion version) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) return fail(std::string("frame is not JSON"));
    if (version == ProtocolVersion::V2) {
        if (!json.is_array() || json.size() != 5) return fail(std::string("frame must be an array of five items"));
        return build(json[0], json[1], json[2], json[3], json[4]);
    }
    if (!json.is_object()) return fail(std::string("frame must be an object"));
    // A member left out reads as null, which is fine for the two refs but makes build refuse a
    // missing topic, event or payload.
    auto member = [&](const char* name) { return json.contains(name) ? json[name] : nlohmann::json(nullptr); };
    return build(member("join_ref"), member("ref"), member("topic"), member("event"), member("payload"));
}

// Invalid UTF-8 in a string is replaced while dumping; with the default handler dump would throw
// and no frame could be sent.
std::string encode_frame(const Message& message, ProtocolVersion version) {
    if (version == ProtocolVersion::V2) {
        return nlohmann::json::array({write_ref(message.join_ref), write_ref(message.ref), message.topic, message.event,
                                      message.payload})
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return nlohmann::json{{"join_ref", write_ref(message.join_ref)},
                          {"ref", write_ref(message.ref)},
                          {"topic", message.topic},
                          {"event", message.event},
                          {"payload", message.payload}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<ProtocolVersion, std::string> version_from_query(std::string_view vsn) {
    if (vsn.empty() || vsn == "1.0.0") return ProtocolVersion::V1;
    if (vsn == "2.0.0") return ProtocolVersion::V2;
    return fail("unsupported protocol version " + std::string(vsn));
}

// Both refs and the topic are copied so that the client can pair the answer with its request.
Message reply_to(const Message& request, bool ok, nlohmann::json response) {
    Message reply;
    reply.join_ref = request.join_ref;
    reply.ref = request.ref;
    reply.topic = request.topic;
    reply.event = "phx_reply";
    reply.payload = {{"status", ok ? "ok" : "error"}, {"response", std::move(response)}};
    return reply;
}

}  // namespace velmora::server::realtime
