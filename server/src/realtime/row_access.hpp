#pragma once
// The database questions realtime asks under a subscriber's own role and claims, so that
// row-level security and table rights decide exactly as they do for REST reads.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/database.hpp"
#include "realtime/binding.hpp"
#include "realtime/row_change.hpp"
#include "velmora/result.hpp"

namespace velmora::server::realtime {

struct Subscriber {
    std::string role = "anon";
    nlohmann::json claims = nlohmann::json{{"role", "anon"}};
    long long expires_at = 0;  // the token's `exp`; 0 for the anonymous key, which does not expire

    // Subscribers with the same key see the same rows.
    std::string key() const { return role + "\n" + claims.dump(); }
};

// Checks that every binding names a table of the exposed schema that the subscriber may read,
// and that a filter's column exists. The error is a reason fit for the join reply.
Result<void, std::string> check_bindings_readable(Database& database, const Subscriber& subscriber,
                                                  const std::vector<Binding>& bindings);

// One subscriber to ask about a changed row, on the channel with the given topic (policies read
// it as the setting `realtime.topic`).
struct RowReader {
    const Subscriber* subscriber;
    std::string topic;
};

struct Readers {
    std::vector<bool> readable;         // one per RowReader, in order
    std::vector<std::string> problems;  // look-ups that failed (those readers count as not readable)
};

// Which of `readers` may read the changed row (found by its primary key) now, each under their own
// role, claims and topic, all in one database round trip. Waits until the writing transaction is
// visible. A table without a primary key cannot be checked, so its rows count as not readable.
Result<Readers, DbError> row_readers(Database& database, const RowChange& change, const std::vector<RowReader>& readers);

// Which of `readers` to ask about apart: those on crowded channels (more than a few subscribers to
// ask about on one topic, such as a whole school's desktop channel) are asked about after, and
// without holding up, those on channels few share (the conversation someone has open). Positions
// in `readers`, in order; every reader is in one of the two lists.
struct ReaderWaves {
    std::vector<std::size_t> few;
    std::vector<std::size_t> crowded;
};
ReaderWaves reader_waves(const std::vector<RowReader>& readers);

}  // namespace velmora::server::realtime
