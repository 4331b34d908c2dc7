/*
 * Runs one WebSocket connection as two loops on the socket's strand: read_next hands text frames
 * to on_frame, and write_next drains the outgoing queue. A join passes its limit and token checks
 * on the strand, moves to a worker for the database check, and is published by finish_join, which
 * also queues the reply. The channel map and the count of pending joins are shared between threads
 * under channels_mutex_, while the queue and the closing flags belong to the strand. Pending
 * handlers hold a shared pointer that keeps the session alive.
 */
#include "realtime/session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <utility>

#include "realtime/realtime_service.hpp"

namespace velmora::server::realtime {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

RealtimeSession::RealtimeSession(RealtimeService& service, beast::tcp_stream stream, ProtocolVersion version)
    : service_(service), ws_(std::move(stream)), version_(version) {}

void RealtimeSession::start(beast::http::request<beast::http::string_body> request) {
    // The WebSocket layer runs its own timeouts, so a deadline still set on the TCP stream must
    // not cut the connection.
    beast::get_lowest_layer(ws_).expires_never();
    // Beast pings an idle client and closes the socket when the peer stays silent.
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(service_.settings_.limits.max_frame_bytes);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->service_.forget(self.get());
        self->read_next();
    });
}

void RealtimeSession::read_next() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            // Beast itself answers an oversized frame with the close code "too big".
            self->closing_ = true;
            return self->service_.forget(self.get());
        }
        if (!self->ws_.got_text()) {
            self->buffer_.consume(self->buffer_.size());
            return self->read_next();  // binary frames carry broadcast, which is not offered
        }
        std::string text = beast::buffers_to_string(self->buffer_.data());
        // async_read appends to the buffer, so without this the next frame would arrive joined to
        // this one.
        self->buffer_.consume(self->buffer_.size());
        self->on_frame(text);
        // close() uses dispatch, which runs at once on this strand, so closing_ is already set
        // here if on_frame closed the session.
        if (!self->closing_) self->read_next();
    });
}

// A malformed frame closes the socket, while a well-formed but unsuitable one only gets an error
// reply. phx_join comes before the membership test because its topic may not be in the map yet.
// For the same reason, a phx_leave sent while a first join is still being checked is answered with
// "unmatched topic".
void RealtimeSession::on_frame(const std::string& text) {
    auto parsed = parse_frame(text, version_);
    if (!parsed) return close(websocket::close_code::bad_payload, "malformed frame: " + parsed.error());
    const Message& message = *parsed;

    if (message.topic == "phoenix") {
        if (message.event == "heartbeat") return send(reply_to(message, true, nlohmann::json::object()));
        return send(reply_to(message, false, {{"reason", "unknown event"}}));
    }
    if (message.event == "phx_join") return handle_join(message);

    bool joined = false;
    {
        std::lock_guard lock(channels_mutex_);
        joined = channels_.contains(message.topic);
    }
    if (!joined) return send(reply_to(message, false, {{"reason", "unmatched topic"}}));
    if (message.event == "phx_leave") {
        {
            std::lock_guard lock(channels_mutex_);
            channels_.erase(message.topic);
        }
        return send(reply_to(message, true, nlohmann::json::object()));
    }
    if (message.event == "access_token") return handle_access_token(message);
    send(reply_to(message, false, {{"reason", "unknown event \"" + message.event + "\""}}));
}

// Sliding window over join attempts, oldest first. The current attempt is recorded before
// counting, so with a limit of 10 the eleventh inside the window is refused, and attempts that
// fail later still count.
bool RealtimeSession::join_allowed() {
    const auto& limits = service_.settings_.limits;
    auto now = std::chrono::steady_clock::now();
    while (!recent_joins_.empty() && now - recent_joins_.front() > limits.join_window) recent_joins_.pop_front();
    recent_joins_.push_back(now);
    return recent_joins_.size() <= limits.max_joins_per_window;
}

void RealtimeSession::handle_join(const Message& message) {
    if (!join_allowed()) return close(websocket::close_code::policy_error, "too many joins");
    if (!message.topic.starts_with("realtime:")) {
        return send(reply_to(message, false, {{"reason", "topic must start with realtime:"}}));
    }
    const auto& payload = message.payload;
    nlohmann::json config = payload.contains("config") ? payload["config"] : nlohmann::json::object();
    if (!config.is_object()) return send(reply_to(message, false, {{"reason", "config must be an object"}}));
    auto bindings = parse_bindings(config.contains("postgres_changes") ? config["postgres_changes"] : nlohmann::json());
    if (!bindings) return send(reply_to(message, false, {{"reason", bindings.error()}}));

    std::string token;
    if (payload.contains("access_token") && payload["access_token"].is_string()) token = payload["access_token"].get<std::string>();
    auto subscriber = service_.identify(token);
    if (!subscriber) return send(reply_to(message, false, {{"reason", subscriber.error()}}));

    {
        std::lock_guard lock(channels_mutex_);
        bool rejoin = channels_.contains(message.topic);
        // Joins still on a worker count too, or a burst could pass before any of them is
        // published. With a limit of 100, 98 channels and 2 pending joins, a new topic is refused,
        // while a rejoin passes because it replaces its own entry.
        if (!rejoin && channels_.size() + pending_joins_ >= service_.settings_.limits.max_channels_per_socket) {
            return send(reply_to(message, false, {{"reason", "Too many channels on this connection"}}));
        }
        // Must be taken back exactly once, by the failure branch below or by finish_join;
        // otherwise the join would occupy a channel slot for the life of the socket.
        ++pending_joins_;
    }
    // The rights are checked on a worker, so the I/O loop never waits on the database.
    asio::post(service_.workers_, [self = shared_from_this(), message, bindings = std::move(bindings).value(),
                                   subscriber = std::move(subscriber).value()]() mutable {
        auto readable = check_bindings_readable(self->service_.database_, subscriber, bindings);
        if (!readable) {
            {
                std::lock_guard lock(self->channels_mutex_);
                --self->pending_joins_;
            }
            return self->send(reply_to(message, false, {{"reason", readable.error()}}));
        }
        self->finish_join(message, std::move(bindings), subscriber);
    });
}

void RealtimeSession::finish_join(const Message& message, std::vector<Binding> bindings, const Subscriber& subscriber) {
    auto channel = std::make_shared<Channel>();
    channel->topic = message.topic;
    // A join sent without a join_ref is identified by its own ref from here on.
    channel->join_ref = message.join_ref ? message.join_ref : message.ref;
    channel->subscriber = subscriber;
    nlohmann::json entries = nlohmann::json::array();
    for (auto& binding : bindings) {
        binding.id = service_.next_binding_id_++;
        entries.push_back(binding.reply_entry());
    }
    channel->bindings = std::move(bindings);

    // The reply is queued while the channel is being published, so no change can overtake it.
    std::lock_guard lock(channels_mutex_);
    // Done under the same lock that adds the channel, so the limit test never sees this join
    // counted twice or not at all.
    --pending_joins_;
    channels_[message.topic] = channel;
    send(reply_to(message, true, {{"postgres_changes", entries}}));
    if (!channel->bindings.empty()) {
        Message system;
        system.join_ref = channel->join_ref;
        system.topic = message.topic;
        system.event = "system";
        // 9 is the length of "realtime:", which handle_join has already required, so
        // "realtime:room" gives "room".
        system.payload = {{"channel", message.topic.substr(9)}, {"extension", "postgres_changes"},
                          {"message", "Subscribed to PostgreSQL"}, {"status", "ok"}};
        send(system);
    }
}

void RealtimeSession::handle_access_token(const Message& message) {
    std::string token;
    if (message.payload.contains("access_token") && message.payload["access_token"].is_string()) {
        token = message.payload["access_token"].get<std::string>();
    }
    auto subscriber = service_.identify(token);
    // end_channel locks channels_mutex_ itself and the mutex is not recursive, so this has to come
    // before the lock below.
    if (!subscriber) return end_channel(message.topic, subscriber.error());
    std::lock_guard lock(channels_mutex_);
    auto found = channels_.find(message.topic);
    if (found == channels_.end()) return;
    // Published channels are const and may be held by callers of channels(), so the new subscriber
    // goes into a copy that replaces the pointer. Existing holders keep the old subscriber until
    // they fetch the list again.
    auto updated = std::make_shared<Channel>(*found->second);
    updated->subscriber = std::move(subscriber).value();
    found->second = updated;
}

// The channel is erased before anything is sent, so a second call for the same topic finds nothing
// and sends no second phx_close.
void RealtimeSession::end_channel(const std::string& topic, const std::string& reason) {
    std::optional<std::string> join_ref;
    {
        std::lock_guard lock(channels_mutex_);
        auto found = channels_.find(topic);
        if (found == channels_.end()) return;
        join_ref = found->second->join_ref;
        channels_.erase(found);
    }
    Message system;
    system.join_ref = join_ref;
    system.topic = topic;
    system.event = "system";
    system.payload = {{"channel", topic.substr(std::min<std::size_t>(9, topic.size()))}, {"extension", "system"},
                      {"message", reason}, {"status", "error"}};
    send(system);
    Message closing;
    closing.join_ref = join_ref;
    closing.ref = join_ref;
    closing.topic = topic;
    closing.event = "phx_close";
    send(closing);
}

// Returns a snapshot, so callers can go through the channels without holding the lock. A channel
// replaced or ended meanwhile stays alive in it.
std::vector<std::shared_ptr<const Channel>> RealtimeSession::channels() {
    std::lock_guard lock(channels_mutex_);
    std::vector<std::shared_ptr<const Channel>> out;
    out.reserve(channels_.size());
    for (const auto& [topic, channel] : channels_) out.push_back(channel);
    return out;
}

// Encodes on the calling thread and only posts the result. It takes no lock and never writes
// inline, so finish_join can call it while holding channels_mutex_.
void RealtimeSession::send(const Message& message) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), frame = encode_frame(message, version_)]() mutable {
        self->enqueue(std::move(frame));
    });
}

// Runs on the strand. queued_bytes_ includes the frame being written, since write_next subtracts
// it only after the write completes.
void RealtimeSession::enqueue(std::string frame) {
    if (closing_) return;
    queued_bytes_ += frame.size();
    if (queued_bytes_ > service_.settings_.limits.max_queued_bytes) {
        // The client stopped reading; holding more for it would only cost everyone memory.
        outbox_.clear();
        queued_bytes_ = 0;
        return close(websocket::close_code::policy_error, "client too slow");
    }
    outbox_.push_back(std::move(frame));
    // When a write is already in flight, its completion handler picks up the new frame.
    if (!writing_) write_next();
}

void RealtimeSession::write_next() {
    if (closing_) {
        writing_ = false;
        // A close asked for while a frame was being written goes out now that the write is done.
        if (pending_close_) send_close(*std::exchange(pending_close_, std::nullopt));
        return;
    }
    if (outbox_.empty()) {
        writing_ = false;
        return;
    }
    writing_ = true;
    ws_.text(true);
    // asio::buffer only points at the string's bytes, so the frame is popped in the completion
    // handler and not before. Appending to a deque does not move the elements already in it.
    ws_.async_write(asio::buffer(outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            self->writing_ = false;
            self->pending_close_.reset();
            return;
        }
        self->queued_bytes_ -= self->outbox_.front().size();
        self->outbox_.pop_front();
        self->write_next();
    });
}

void RealtimeSession::close(websocket::close_code code, std::string reason) {
    asio::dispatch(ws_.get_executor(), [self = shared_from_this(), code, reason = std::move(reason)] {
        // The first close wins; the code and reason of a later one are dropped.
        if (self->closing_) return;
        self->closing_ = true;
        self->service_.forget(self.get());
        websocket::close_reason why(code, reason);
        // The stream takes one write at a time, so a close waits for the frame in flight; the
        // client then still learns why it was closed. Nothing queued after that frame is sent.
        if (self->writing_) {
            self->pending_close_ = why;
            // A client that stopped reading may never let that write finish; it gets a few
            // seconds, then the connection is cut.
            beast::get_lowest_layer(self->ws_).expires_after(std::chrono::seconds(5));
            return;
        }
        self->send_close(why);
    });
}

// Needs a moment with no write in flight, which close() and write_next both check. The TCP socket
// is closed whether or not the closing handshake succeeded.
void RealtimeSession::send_close(const websocket::close_reason& why) {
    ws_.async_close(why, [self = shared_from_this()](beast::error_code) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
}

}  // namespace velmora::server::realtime
