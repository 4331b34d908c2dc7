#pragma once
// The channel protocol's messages. Version 2.0.0 (the client's default) sends text frames as
// JSON arrays [join_ref, ref, topic, event, payload]; version 1.0.0 sends objects with the same
// five members. A session speaks the version its socket was opened with.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velmora/result.hpp"

namespace velmora::server::realtime {

enum class ProtocolVersion { V1, V2 };

struct Message {
    std::optional<std::string> join_ref;
    std::optional<std::string> ref;
    std::string topic;
    std::string event;
    nlohmann::json payload = nlohmann::json::object();
};

// Reads one text frame. Refs may arrive as strings or numbers and are kept as text.
Result<Message, std::string> parse_frame(std::string_view text, ProtocolVersion version);

std::string encode_frame(const Message& message, ProtocolVersion version);

// The version named by the socket's `vsn` query parameter; 1.0.0 when absent, as the client
// library assumes for servers that do not say otherwise.
Result<ProtocolVersion, std::string> version_from_query(std::string_view vsn);

// A reply to `request` with status "ok" or "error" and the given response object.
Message reply_to(const Message& request, bool ok, nlohmann::json response);

}  // namespace velmora::server::realtime
