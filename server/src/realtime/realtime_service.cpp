#include "realtime/realtime_service.hpp"

#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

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

RealtimeService::~RealtimeService() {
    stop();
    workers_.join();
}

void RealtimeService::accept(beast::tcp_stream stream, bhttp::request<bhttp::string_body> request) {
    std::string target(request.target());
    auto question = target.find('?');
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
    if (apikey.empty()) {
        if (auto header = request.find("apikey"); header != request.end()) apikey = std::string(header->value());
    }
    if (apikey != settings_.publishable_key && !identify(apikey)) {
        return refuse(std::move(stream), bhttp::status::unauthorized, "Invalid API key");
    }
    auto version = version_from_query(vsn);
    if (!version) return refuse(std::move(stream), bhttp::status::bad_request, version.error());

    auto session = std::make_shared<RealtimeSession>(*this, std::move(stream), *version);
    {
        std::lock_guard lock(sessions_mutex_);
        sessions_.insert(session);
    }
    session->start(std::move(request));
}

Result<Subscriber, std::string> RealtimeService::identify(const std::string& token) const {
    HttpRequest request;
    if (!token.empty()) request.headers.emplace_back("authorization", "Bearer " + token);
    auto caller = rest::identify_caller(request, settings_.jwt_secret, settings_.publishable_key, unix_now());
    if (!caller) return fail(caller.error().message);
    Subscriber subscriber;
    subscriber.role = caller->role;
    subscriber.claims = caller->claims;
    if (subscriber.claims.contains("exp") && subscriber.claims["exp"].is_number()) {
        subscriber.expires_at = subscriber.claims["exp"].get<long long>();
    }
    return subscriber;
}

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
    std::vector<std::shared_ptr<RealtimeSession>> live;
    {
        std::lock_guard lock(sessions_mutex_);
        for (const auto& weak : sessions_) {
            if (auto session = weak.lock()) live.push_back(std::move(session));
        }
    }
    for (const auto& session : live) session->close(beast::websocket::close_code::going_away, "server stopping");
}

void RealtimeService::deliver(const std::vector<RowChange>& transaction) {
    struct Listener {
        std::shared_ptr<RealtimeSession> session;
        std::vector<std::shared_ptr<const Channel>> channels;
    };
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(sessions_mutex_);
        for (const auto& weak : sessions_) {
            if (auto session = weak.lock()) listeners.push_back({std::move(session), {}});
        }
    }
    for (auto& listener : listeners) listener.channels = listener.session->channels();

    const long long now = unix_now();
    std::set<const Channel*> ended;
    for (const auto& change : transaction) {
        // First every channel the change matches, and the distinct questions to ask about it (one
        // per claims and topic); then all the questions in one round trip; then the events, in
        // the order of the channels.
        struct Match {
            RealtimeSession* session;
            const Channel* channel;
            nlohmann::json ids;
            std::optional<std::size_t> reader;  // the question that decides it, if any
        };
        std::vector<Match> matches;
        std::vector<RowReader> readers;
        std::map<std::string, std::size_t> reader_by_key;
        for (const auto& listener : listeners) {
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
                if (subscriber.expires_at != 0 && subscriber.expires_at < now) {
                    ended.insert(channel.get());
                    listener.session->end_channel(channel->topic, "Token has expired");
                    continue;
                }
                Match match{listener.session.get(), channel.get(), std::move(ids), std::nullopt};
                if (change.kind != ChangeKind::Delete && !sees_everything) {
                    auto key = subscriber.key() + "\n" + channel->topic;
                    auto [known, added] = reader_by_key.emplace(key, readers.size());
                    if (added) readers.push_back({&subscriber, channel->topic});
                    match.reader = known->second;
                }
                matches.push_back(std::move(match));
            }
        }
        if (matches.empty()) continue;

        std::vector<bool> readable(readers.size(), false);
        if (!readers.empty()) {
            // A failed check withholds the change: nothing is shown unless proven readable.
            auto answer = row_readers(database_, change, readers);
            if (!answer) {
                std::cerr << "velmora-server: realtime withheld a change of " << change.table
                          << " because its row check failed: " << answer.error().message << "\n";
            } else {
                readable = std::move(answer->readable);
                for (const auto& problem : answer->problems) {
                    std::cerr << "velmora-server: realtime withheld a change of " << change.table
                              << " from subscriber " << problem << "\n";
                }
            }
        }

        std::optional<nlohmann::json> data;
        for (auto& match : matches) {
            if (match.reader && !readable[*match.reader]) continue;
            if (!data) data = change_data(change);
            Message event;
            event.topic = match.channel->topic;
            event.event = "postgres_changes";
            event.payload = {{"ids", std::move(match.ids)}, {"data", *data}};
            match.session->send(event);
        }
    }
}

}  // namespace velmora::server::realtime
