/*
 * Admits WebSocket clients to the change feed and sends them the row changes they may see. An
 * accepted socket becomes a session, recorded by weak pointer; deliver takes a snapshot of the
 * sessions and their channels, matches each change against the bindings and gathers the questions
 * about who may read the row. A change then goes out in up to two waves, the crowded one on a
 * single background thread. Counts of queued topics keep a later change from overtaking an earlier
 * one. Stopping comes before joining the pools, so that a delivery waiting for queue room is
 * released.
 */
#include "realtime/realtime_service.hpp"

#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>

#include "realtime/session.hpp"
#include "rest/caller.hpp"
#include "rest/query_parser.hpp"

namespace velmora::server::realtime {
namespace beast = boost::beast;
namespace bhttp = beast::http;

namespace {

long long unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The write finishes after this function has returned, so the stream and the response live in
// shared pointers that the completion handler holds until then.
void refuse(beast::tcp_stream stream, bhttp::status status, const std::string& message) {
    auto owned = std::make_shared<beast::tcp_stream>(std::move(stream));
    auto response = std::make_shared<bhttp::response<bhttp::string_body>>(status, 11);
    response->set(bhttp::field::content_type, "application/json");
    response->body() = nlohmann::json{{"message", message}}.dump();
    response->keep_alive(false);
    response->prepare_payload();
    bhttp::async_write(*owned, *response, [owned, response](beast::error_code, std::size_t) {
        beast::error_code ignored;
        owned->socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    });
}

// The `data` of a change event. old_record carries the primary key only, so an update never
// shows a subscriber the row's earlier contents.
nlohmann::json change_data(const RowChange& change) {
    // A deleted row has only its replica identity left to describe; the other kinds show the new
    // row.
    const auto& row = change.kind == ChangeKind::Delete ? change.identity : change.columns;
    nlohmann::json columns = nlohmann::json::array();
    nlohmann::json record = nlohmann::json::object();
    for (const auto& column : row) {
        columns.push_back({{"name", column.name}, {"type", client_type_name(column.type)}});
        record[column.name] = column.value;
    }
    nlohmann::json data{{"schema", change.schema},   {"table", change.table},
                        {"commit_timestamp", change.commit_timestamp}, {"type", change_kind_name(change.kind)},
                        {"columns", columns},        {"errors", nullptr}};
    if (change.kind != ChangeKind::Delete) data["record"] = std::move(record);
    if (change.kind == ChangeKind::Insert) {
        data["old_record"] = nullptr;
    } else {
        nlohmann::json key = nlohmann::json::object();
        for (const auto& column : change.key_values()) key[column.name] = column.value;
        data["old_record"] = std::move(key);
    }
    return data;
}

}  // namespace

RealtimeService::RealtimeService(Database& database, RealtimeSettings settings)
    : database_(database), settings_(std::move(settings)) {}

// The pools are joined here, not left to their own destructors: the queue's counts and mutex are
// declared after them and so are destroyed first, while a queued wave still uses both.
RealtimeService::~RealtimeService() {
    stop();
    workers_.join();
    crowded_.join();
}

void RealtimeService::accept(beast::tcp_stream stream, bhttp::request<bhttp::string_body> request) {
    std::string target(request.target());
    auto question = target.find('?');
    // Without a question mark find gives npos, and substr then compares the whole target.
    if (target.substr(0, question) != "/realtime/v1/websocket") {
        return refuse(std::move(stream), bhttp::status::not_found, "Not found");
    }
    if (stopping_) return refuse(std::move(stream), bhttp::status::service_unavailable, "Server is stopping");
    std::string apikey, vsn;
    if (question != std::string::npos) {
        auto pairs = rest::decode_form(std::string_view(target).substr(question + 1));
        if (!pairs) return refuse(std::move(stream), bhttp::status::bad_request, "Malformed query string");
        for (const auto& [key, value] : *pairs) {
            if (key == "apikey") apikey = value;
            if (key == "vsn") vsn = value;
        }
    }
    // The header is read only when the query gave no key; a key in the query wins.
    if (apikey.empty()) {
        if (auto header = request.find("apikey"); header != request.end()) apikey = std::string(header->value());
    }
    // Anything but the publishable key has to pass identify. Only its success counts here; the
    // subscriber it yields is dropped.
    if (apikey != settings_.publishable_key && !identify(apikey)) {
        return refuse(std::move(stream), bhttp::status::unauthorized, "Invalid API key");
    }
    auto version = version_from_query(vsn);
    if (!version) return refuse(std::move(stream), bhttp::status::bad_request, version.error());

    auto session = std::make_shared<RealtimeSession>(*this, std::move(stream), *version);
    {
        // Registered before it starts, so that deliver and stop can find the session from its
        // first moment. The weak pointer does not keep it alive.
        std::lock_guard lock(sessions_mutex_);
        sessions_.insert(session);
    }
    session->start(std::move(request));
}

// Wraps the token in a request with just an authorization header, so the REST API's own caller
// check decides the role and claims.
Result<Subscriber, std::string> RealtimeService::identify(const std::string& token) const {
    HttpRequest request;
    if (!token.empty()) request.headers.emplace_back("authorization", "Bearer " + token);
    auto caller = rest::identify_caller(request, settings_.jwt_secret, settings_.publishable_key, unix_now());
    if (!caller) return fail(caller.error().message);
    Subscriber subscriber;
    subscriber.role = caller->role;
    subscriber.claims = caller->claims;
    // Without a numeric exp the field keeps its initial value; deliver reads 0 as no expiry. A
    // fraction is cut off, so 1000.9 becomes 1000.
    if (subscriber.claims.contains("exp") && subscriber.claims["exp"].is_number()) {
        subscriber.expires_at = subscriber.claims["exp"].get<long long>();
    }
    return subscriber;
}

// Entries that can no longer be locked go too, so this also works for a session already being
// destroyed, whose weak pointer yields nothing.
void RealtimeService::forget(const RealtimeSession* session) {
    std::lock_guard lock(sessions_mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        auto live = it->lock();
        it = (!live || live.get() == session) ? sessions_.erase(it) : std::next(it);
    }
}

std::size_t RealtimeService::session_count() {
    std::lock_guard lock(sessions_mutex_);
    return sessions_.size();
}

void RealtimeService::stop() {
    stopping_ = true;
    {
        // Taking the mutex closes a gap: a waiter that tested stopping_ just before it was set is
        // asleep by the time the lock is free, and so receives the notification.
        std::lock_guard lock(queue_mutex_);
        queue_room_.notify_all();
    }
    std::vector<std::shared_ptr<RealtimeSession>> live;
    {
        std::lock_guard lock(sessions_mutex_);
        for (const auto& weak : sessions_) {
            if (auto session = weak.lock()) live.push_back(std::move(session));
        }
    }
    // Closed after sessions_mutex_ is released, since forget takes the same mutex and it is not
    // recursive.
    for (const auto& session : live) session->close(beast::websocket::close_code::going_away, "server stopping");
}

namespace {

// More waves than this waiting for the crowded thread hold the change capture back (which then
// reads the log later) rather than holding ever more changes in memory.
constexpr std::size_t kMaxQueuedWaves = 256;

struct Listener {
    std::shared_ptr<RealtimeSession> session;
    std::vector<std::shared_ptr<const Channel>> channels;
};

// A channel the change matches, with its bindings' ids.
struct Match {
    RealtimeSession* session;
    const Channel* channel;
    nlohmann::json ids;
    // Index into Delivery::readers. Empty for deletes and for the service role, which are sent
    // without asking the database.
    std::optional<std::size_t> reader;  // the question that decides it, if any
    bool crowded = false;               // decided in the crowded wave (see reader_waves)
};

}  // namespace

// One change to deliver; the listeners keep every session and channel it points at alive while a
// wave of it waits for the crowded thread.
struct RealtimeService::Delivery {
    std::shared_ptr<const std::vector<Listener>> listeners;
    RowChange change;
    nlohmann::json data;
    std::vector<Match> matches;
    // Each entry points at a Subscriber inside a channel that the listeners keep alive.
    // Match::reader and the waves hold positions in this vector, so its order must not change once
    // they are set.
    std::vector<RowReader> readers;
    ReaderWaves waves;
};

void RealtimeService::deliver(const std::vector<RowChange>& transaction) {
    auto listeners = std::make_shared<std::vector<Listener>>();
    {
        std::lock_guard lock(sessions_mutex_);
        for (const auto& weak : sessions_) {
            if (auto session = weak.lock()) listeners->push_back({std::move(session), {}});
        }
    }
    for (auto& listener : *listeners) listener.channels = listener.session->channels();

    const long long now = unix_now();
    // The snapshot goes on listing a channel after it was ended, so this set keeps the
    // transaction's later changes from ending it again or being sent to it.
    std::set<const Channel*> ended;
    for (const auto& change : transaction) {
        // First every channel the change matches, and the distinct questions to ask about it (one
        // per claims and topic); then the questions, in two waves (see reader_waves); then each
        // wave's events, in the order of the channels.
        auto delivery = std::make_shared<Delivery>();
        auto& matches = delivery->matches;
        auto& readers = delivery->readers;
        std::map<std::string, std::size_t> reader_by_key;
        for (const auto& listener : *listeners) {
            for (const auto& channel : listener.channels) {
                if (ended.contains(channel.get())) continue;
                const Subscriber& subscriber = channel->subscriber;
                const bool sees_everything = subscriber.role == "service_role";
                nlohmann::json ids = nlohmann::json::array();
                for (const auto& binding : channel->bindings) {
                    if (!binding_matches(binding, change)) continue;
                    // See the header: deletes only reach filtered bindings (or the service role).
                    if (change.kind == ChangeKind::Delete && !binding.filter && !sees_everything) continue;
                    ids.push_back(binding.id);
                }
                if (ids.empty()) continue;
                // Expiry is looked at only when a change matches the channel. The comparison is
                // strict: a token with exp 1000 still passes at 1000 and ends the channel at 1001.
                if (subscriber.expires_at != 0 && subscriber.expires_at < now) {
                    ended.insert(channel.get());
                    listener.session->end_channel(channel->topic, "Token has expired");
                    continue;
                }
                Match match{listener.session.get(), channel.get(), std::move(ids), std::nullopt};
                if (change.kind != ChangeKind::Delete && !sees_everything) {
                    auto key = subscriber.key() + "\n" + channel->topic;
                    // emplace leaves a known key alone and returns its position, so channels with
                    // the same key share one question: keys A, A, B give readers 0, 0, 1.
                    auto [known, added] = reader_by_key.emplace(key, readers.size());
                    if (added) readers.push_back({&subscriber, channel->topic});
                    match.reader = known->second;
                }
                matches.push_back(std::move(match));
            }
        }
        if (matches.empty()) continue;

        delivery->listeners = listeners;
        delivery->change = change;
        delivery->data = change_data(change);
        delivery->waves = reader_waves(readers);
        std::vector<char> crowded_reader(readers.size(), 0);
        for (auto position : delivery->waves.crowded) crowded_reader[position] = 1;

        std::set<std::string> few_topics, crowded_topics;
        for (auto& match : matches) {
            // A match without a question goes with the few, even when other matches on its topic
            // are crowded; the same topic can then be in both sets.
            match.crowded = match.reader && crowded_reader[*match.reader];
            (match.crowded ? crowded_topics : few_topics).insert(match.channel->topic);
        }
        // Asked before the crowded wave is queued: the crowded wave's topics are not the few's.
        const bool few_waits = any_queued(few_topics);
        if (!crowded_topics.empty()) queue_wave(delivery, true, std::move(crowded_topics));
        if (few_topics.empty()) continue;
        // One busy topic makes the whole wave queue: if "a" still has a wave waiting, a change for
        // "a" and "b" waits on both. Otherwise it is sent right here on the calling thread.
        if (few_waits) {
            queue_wave(delivery, false, std::move(few_topics));
        } else {
            deliver_wave(*delivery, false);
        }
    }
}

// Both waves of a change can run at once on two threads sharing one Delivery. That works because
// each wave modifies only its own matches and merely reads the rest.
void RealtimeService::deliver_wave(Delivery& delivery, bool crowded) {
    const auto& positions = crowded ? delivery.waves.crowded : delivery.waves.few;
    // Starts at zero for every reader, so a failed check withholds each match that depends on an
    // answer, while matches without a question are still sent.
    std::vector<char> readable(delivery.readers.size(), 0);
    if (!positions.empty()) {
        std::vector<RowReader> asked;
        asked.reserve(positions.size());
        for (auto position : positions) asked.push_back(delivery.readers[position]);
        // A failed check withholds the change: nothing is shown unless proven readable.
        auto answer = row_readers(database_, delivery.change, asked);
        if (!answer) {
            std::cerr << "velmora-server: realtime withheld a change of " << delivery.change.table
                      << " because its row check failed: " << answer.error().message << "\n";
        } else {
            // The answer is numbered by the asked subset and has to be mapped back: with positions
            // 0 and 3, the answer's entry 1 belongs to reader 3.
            for (std::size_t i = 0; i < asked.size(); ++i) readable[positions[i]] = answer->readable[i];
            for (const auto& problem : answer->problems) {
                std::cerr << "velmora-server: realtime withheld a change of " << delivery.change.table
                          << " from subscriber " << problem << "\n";
            }
        }
    }
    for (auto& match : delivery.matches) {
        if (match.crowded != crowded) continue;
        if (match.reader && !readable[*match.reader]) continue;
        Message event;
        event.topic = match.channel->topic;
        event.event = "postgres_changes";
        // The ids can be moved because a match is sent once; the data is copied because other
        // matches and the other wave need it too.
        event.payload = {{"ids", std::move(match.ids)}, {"data", delivery.data}};
        match.session->send(event);
    }
}

// A topic counts as queued until its wave has been sent. A yes may be outdated when it is used,
// which costs only a needless trip through the queue.
bool RealtimeService::any_queued(const std::set<std::string>& topics) {
    std::lock_guard lock(queue_mutex_);
    if (queued_topics_.empty()) return false;
    for (const auto& topic : topics) {
        if (queued_topics_.contains(topic)) return true;
    }
    return false;
}

void RealtimeService::queue_wave(const std::shared_ptr<Delivery>& delivery, bool crowded, std::set<std::string> topics) {
    {
        std::unique_lock lock(queue_mutex_);
        // Blocks the delivering thread while 256 waves are pending. Stopping lifts the limit, so
        // shutdown cannot hang here, and the wave is still posted.
        queue_room_.wait(lock, [&] { return queued_waves_ < kMaxQueuedWaves || stopping_; });
        ++queued_waves_;
        // Counted rather than flagged, because several waves can wait on one topic: with two
        // pending, the first to finish leaves 1 and the topic stays queued.
        for (const auto& topic : topics) ++queued_topics_[topic];
    }
    // The pool has a single thread, so waves run in the order they were posted, which keeps each
    // topic in commit order.
    boost::asio::post(crowded_, [this, delivery, crowded, topics = std::move(topics)] {
        deliver_wave(*delivery, crowded);
        // The topics are released only after the wave was sent; released earlier, a later change
        // could be sent directly and overtake it. The lock is not held while the database is
        // asked.
        std::lock_guard lock(queue_mutex_);
        --queued_waves_;
        for (const auto& topic : topics) {
            if (auto found = queued_topics_.find(topic); found != queued_topics_.end() && --found->second == 0) {
                queued_topics_.erase(found);
            }
        }
        queue_room_.notify_all();
    });
}

}  // namespace velmora::server::realtime
