#include "realtime/row_access.hpp"

#include <chrono>
#include <future>
#include <map>
#include <span>
#include <string_view>
#include <thread>

#include "rest/sql_builder.hpp"

namespace velmora::server::realtime {
namespace {

// Takes on the subscriber's role and claims (no channel topic: a join is asked about no channel).
Result<void, DbError> become(Transaction& tx, const Subscriber& subscriber) {
    auto session = rest::session_statement(subscriber.role, subscriber.claims.dump(), "GET", "/realtime/v1", "{}");
    session.sql += ", set_config('realtime.topic', '', true)";
    auto switched = tx.exec(session.sql, session.params);
    if (!switched) return fail(switched.error());
    return {};
}

std::string table_name(const std::string& schema, const std::string& table) {
    return rest::quote_identifier(schema) + "." + rest::quote_identifier(table);
}

constexpr int kVisibilityAttempts = 500;
constexpr auto kVisibilityPause = std::chrono::milliseconds(2);

}  // namespace

Result<void, std::string> check_bindings_readable(Database& database, const Subscriber& subscriber,
                                                  const std::vector<Binding>& bindings) {
    std::string reason;
    auto checked = database.transaction([&](Transaction& tx) -> Result<void, DbError> {
        if (auto switched = become(tx, subscriber); !switched) return switched;
        for (const auto& binding : bindings) {
            if (binding.schema != "public") {
                reason = "Only the public schema can be subscribed to";
                return fail(DbError{"42501", reason, {}, {}});
            }
            // Names are quoted, so a hostile name can only fail to resolve. The query reads no
            // rows; it fails when the table, the filter's column or the right to read is missing.
            std::string column = binding.filter ? rest::quote_identifier(binding.filter->column) : "1";
            auto probe = tx.exec("SELECT " + column + " FROM " + table_name(binding.schema, binding.table) + " WHERE false");
            if (!probe) {
                reason = "Unable to subscribe to changes of \"" + binding.table + "\": " + probe.error().message;
                return fail(probe.error());
            }
        }
        return {};
    });
    if (checked) return {};
    if (reason.empty()) reason = "Unable to subscribe to changes: " + checked.error().message;
    return fail(reason);
}

namespace {

// One call of app_private.realtime_readers for `readers`, the subscribers from position `first`
// on among all of them.
Result<Readers, DbError> ask_readers(Database& database, const RowChange& change, std::span<const RowReader> readers,
                                     std::size_t first) {
    Readers answer;
    answer.readable.assign(readers.size(), false);
    auto key = change.key_values();
    if (readers.empty() || key.empty() || key.size() != change.primary_key.size()) return answer;

    nlohmann::json key_values = nlohmann::json::object();
    for (const auto& column : key) {
        auto text = value_text(column.value);
        key_values[column.name] = text ? nlohmann::json(*text) : nlohmann::json(nullptr);
    }
    nlohmann::json subscribers = nlohmann::json::array();
    for (const auto& reader : readers) {
        subscribers.push_back(
            {{"role", reader.subscriber->role}, {"claims", reader.subscriber->claims}, {"topic", reader.topic}});
    }
    // app_private.realtime_readers takes on each subscriber's role and claims in turn and looks the
    // row up under row-level security (see its migration). The log hands a commit on as soon as it
    // is written, a moment before other sessions can see it; until then the function answers null
    // and the question is asked again, since a fresh row would otherwise look unreadable and its
    // change would be lost.
    const DbStatement statement{
        "SELECT array_to_json(readers)::text, array_to_json(problems)::text "
        "FROM app_private.realtime_readers($1::regclass, $2::jsonb, $3::bigint, $4::jsonb)",
        {table_name(change.schema, change.table), key_values.dump(), std::to_string(change.transaction_id),
         subscribers.dump()}};
    for (int attempt = 0; attempt < kVisibilityAttempts; ++attempt) {
        if (attempt) std::this_thread::sleep_for(kVisibilityPause);
        auto found = database.run_statements({statement});
        if (!found) return fail(found.error());
        const auto& row = found->rows.front();
        if (!row[0]) continue;
        for (const auto& position : nlohmann::json::parse(*row[0])) {
            auto index = position.get<long long>() - 1;
            if (index >= 0 && static_cast<std::size_t>(index) < readers.size()) answer.readable[index] = true;
        }
        if (row[1]) {
            // Each problem starts with its subscriber's position in this call; the log names the
            // position among all of them.
            for (const auto& problem : nlohmann::json::parse(*row[1])) {
                auto text = problem.get<std::string>();
                auto colon = text.find(':');
                if (colon != std::string::npos && first > 0) {
                    try {
                        text = std::to_string(std::stoull(text.substr(0, colon)) + first) + text.substr(colon);
                    } catch (const std::exception&) {
                    }
                }
                answer.problems.push_back(std::move(text));
            }
        }
        return answer;
    }
    return fail(DbError{"", "the writing transaction did not become visible", {}, {}});
}

// A check costs about the same for every subscriber, and a change on a busy table can match the
// desktop channels of a whole school. Above this many subscribers the question is split in two
// calls on two pooled connections, run side by side.
constexpr std::size_t kSplitAbove = 100;

}  // namespace

Result<Readers, DbError> row_readers(Database& database, const RowChange& change, const std::vector<RowReader>& readers) {
    const std::span<const RowReader> all(readers);
    if (all.size() <= kSplitAbove) return ask_readers(database, change, all, 0);
    const std::size_t half = all.size() / 2;
    auto second = std::async(std::launch::async, [&] { return ask_readers(database, change, all.subspan(half), half); });
    auto first = ask_readers(database, change, all.first(half), 0);
    auto later = second.get();
    if (!first) return first;
    if (!later) return later;
    Readers answer = std::move(*first);
    answer.readable.insert(answer.readable.end(), later->readable.begin(), later->readable.end());
    answer.problems.insert(answer.problems.end(), later->problems.begin(), later->problems.end());
    return answer;
}

namespace {
// A topic with more subscribers to ask about than this is crowded.
constexpr std::size_t kCrowdedChannel = 16;
}  // namespace

ReaderWaves reader_waves(const std::vector<RowReader>& readers) {
    std::map<std::string_view, std::size_t> per_topic;
    for (const auto& reader : readers) ++per_topic[reader.topic];
    ReaderWaves waves;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        (per_topic[readers[i].topic] > kCrowdedChannel ? waves.crowded : waves.few).push_back(i);
    }
    return waves;
}

}  // namespace velmora::server::realtime
