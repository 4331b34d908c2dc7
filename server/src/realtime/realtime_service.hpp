#pragma once
// The change feed at /realtime/v1/websocket. Sockets join channels carrying `postgres_changes`
// bindings; every committed change of the exposed schema is matched against the bindings and
// sent to a subscriber only after the row was read back under that subscriber's role and claims.
//
// Deletes: a deleted row can no longer be read back, so row-level security cannot be asked. A
// DELETE event therefore goes only to bindings that carry a filter whose column is part of the
// deleted row's replica identity (the primary key, or every column for tables with
// REPLICA IDENTITY FULL) and that the old row passes; the event's old_record holds the primary key
// alone. A subscriber thus learns only the key of a deleted row that matched a filter it chose
// itself, never any other column. The service role, which reads every row, gets every delete.
//
// Inserts and updates are checked against the row as it is when the change is handled, once the
// writing transaction is visible. A row that a later transaction already deleted (or hid from
// the subscriber) by then cannot be shown to be readable, so that one change is withheld.

#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "realtime/change_capture.hpp"
#include "realtime/frame.hpp"
#include "realtime/row_access.hpp"

namespace velmora::server::realtime {

struct RealtimeLimits {
    std::size_t max_channels_per_socket = 100;
    std::size_t max_frame_bytes = 64 * 1024;
    std::size_t max_joins_per_window = 50;  // more joins than this within the window close the socket
    std::chrono::seconds join_window{10};
    std::size_t max_queued_bytes = 4 * 1024 * 1024;  // a client that stops reading is closed
};

struct RealtimeSettings {
    std::string jwt_secret;
    std::string publishable_key;
    RealtimeLimits limits;
};

class RealtimeSession;

class RealtimeService {
public:
    // `database` answers the subscribers' checks (it logs in as the API's login role).
    RealtimeService(Database& database, RealtimeSettings settings);
    ~RealtimeService();

    // Takes over a connection whose request asked for a WebSocket upgrade.
    void accept(boost::beast::tcp_stream stream, boost::beast::http::request<boost::beast::http::string_body> request);

    // Matches one committed transaction against every channel and delivers what may be seen.
    // Called by the change capture, one transaction at a time, in commit order. Subscribers on
    // crowded channels (see reader_waves) are asked about and served on a thread of their own, in
    // commit order, so a change that hundreds must be asked about never holds up the next change's
    // few; a channel's events still arrive in commit order.
    void deliver(const std::vector<RowChange>& transaction);

    // Closes every socket; the client library reconnects by itself once the server is back.
    void stop();
    // Waits for join checks and deliveries in progress (call after the I/O loop returned).
    void join_workers() {
        workers_.join();
        crowded_.join();
    }

    std::size_t session_count();

private:
    friend class RealtimeSession;
    void forget(const RealtimeSession* session);
    struct Delivery;
    void deliver_wave(Delivery& delivery, bool crowded);
    void queue_wave(const std::shared_ptr<Delivery>& delivery, bool crowded, std::set<std::string> topics);
    bool any_queued(const std::set<std::string>& topics);
    Result<Subscriber, std::string> identify(const std::string& token) const;

    Database& database_;
    RealtimeSettings settings_;
    boost::asio::thread_pool workers_{2};  // join checks wait on the database, never on the I/O loop

    // Waves of deliveries waiting for the crowded thread, and the topics they will send on: a later
    // change on one of those topics queues behind them instead of overtaking them.
    boost::asio::thread_pool crowded_{1};
    std::mutex queue_mutex_;
    std::condition_variable queue_room_;
    std::size_t queued_waves_ = 0;
    std::map<std::string, std::size_t> queued_topics_;
    std::mutex sessions_mutex_;
    std::set<std::weak_ptr<RealtimeSession>, std::owner_less<std::weak_ptr<RealtimeSession>>> sessions_;
    std::atomic<long long> next_binding_id_{1000};
    std::atomic<bool> stopping_{false};
};

}  // namespace velmora::server::realtime
