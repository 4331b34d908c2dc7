#pragma once
// One WebSocket of the change feed: reads frames, answers the channel protocol, and writes
// queued frames one at a time on the socket's own strand. Other threads (the change capture,
// join checks) hand it frames through send(), which is safe from any thread.

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "realtime/binding.hpp"
#include "realtime/frame.hpp"
#include "realtime/row_access.hpp"

namespace velmora::server::realtime {

class RealtimeService;

struct Channel {
    std::string topic;
    std::optional<std::string> join_ref;
    std::vector<Binding> bindings;
    Subscriber subscriber;
};

class RealtimeSession : public std::enable_shared_from_this<RealtimeSession> {
public:
    RealtimeSession(RealtimeService& service, boost::beast::tcp_stream stream, ProtocolVersion version);

    void start(boost::beast::http::request<boost::beast::http::string_body> request);

    void send(const Message& message);
    // Ends one channel with a `system` error and `phx_close` (an expired or refused token).
    void end_channel(const std::string& topic, const std::string& reason);
    void close(boost::beast::websocket::close_code code, std::string reason);

    std::vector<std::shared_ptr<const Channel>> channels();

private:
    void read_next();
    void on_frame(const std::string& text);
    void handle_join(const Message& message);
    void handle_access_token(const Message& message);
    void finish_join(const Message& message, std::vector<Binding> bindings, const Subscriber& subscriber);
    void enqueue(std::string frame);
    void write_next();
    void send_close(const boost::beast::websocket::close_reason& why);
    bool join_allowed();

    RealtimeService& service_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    ProtocolVersion version_;
    boost::beast::flat_buffer buffer_;

    // Touched only on the strand.
    std::deque<std::string> outbox_;
    std::size_t queued_bytes_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    std::optional<boost::beast::websocket::close_reason> pending_close_;  // waits for the write in flight
    std::deque<std::chrono::steady_clock::time_point> recent_joins_;

    std::mutex channels_mutex_;
    std::map<std::string, std::shared_ptr<const Channel>> channels_;
    std::size_t pending_joins_ = 0;  // joins being checked, counted against the channel limit
};

}  // namespace velmora::server::realtime
