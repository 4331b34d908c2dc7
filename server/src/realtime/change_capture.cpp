/*
 * Follows a PostgreSQL logical replication slot and hands each committed transaction's row changes
 * to a sink. Starting makes the slot and launches one thread, which streams, reconnects with
 * growing pauses and remakes the slot if it has vanished. Within a stream, changes gather between
 * begin and commit, and the sink gets them together on that thread. The delivered position
 * outlives a connection, so repeated transactions can be recognised. Stopping raises a flag the
 * thread polls, joins it, and only then drops the slot.
 */
#include "realtime/change_capture.hpp"

#include <poll.h>

#include <chrono>
#include <cstring>
#include <iostream>

#include "db/pg_connection.hpp"

namespace velmora::server::realtime {
namespace {

using Clock = std::chrono::system_clock;

// Microseconds since 2000-01-01, the replication protocol's clock.
long long replication_now() {
    // The system clock counts from 1970; 10957 days of 86400 seconds lie between that and
    // 2000-01-01.
    constexpr long long kEpochOffsetSeconds = 946684800;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    return micros - kEpochOffsetSeconds * 1000000LL;
}

unsigned long long read_u64(const char* bytes) {
    unsigned long long value = 0;
    // The protocol sends integers with the highest byte first, so 01 02 at the end gives 258. The
    // unsigned cast matters: a negative char would be sign-extended and overwrite the higher
    // bytes.
    for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

void write_u64(char* out, unsigned long long value) {
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0xff);
        value >>= 8;
    }
}

// Frees a row allocated by PQgetCopyData on every way out of a loop pass; libpq memory must go
// back through PQfreemem.
struct CopyBuffer {
    char* data = nullptr;
    ~CopyBuffer() {
        if (data) PQfreemem(data);
    }
};

Result<void, std::string> run_command(PGconn* conn, const std::string& command, bool tolerate_failure = false) {
    PgResultPtr result(PQexec(conn, command.c_str()));
    auto status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_BOTH || tolerate_failure) {
        return {};
    }
    // libpq's message may run over lines (an error, then a hint); the log keeps it on one.
    std::string why = PQerrorMessage(conn);
    for (auto& c : why) {
        if (c == '\n') c = ' ';
    }
    while (!why.empty() && why.back() == ' ') why.pop_back();
    return fail(command.substr(0, command.find(' ')) + " failed: " + why);
}

}  // namespace

Result<ConnParams, std::string> replication_params(const std::string& conninfo) {
    auto parsed = parse_conninfo(conninfo);
    if (!parsed) return fail(parsed.error());
    ConnParams params;
    std::string options;
    for (auto& [keyword, value] : *parsed) {
        if (keyword == "replication") continue;
        // Held back so that the time zone setting can be added after the caller's own options: the
        // last -c for a setting wins. "-c work_mem=8MB" becomes "-c work_mem=8MB -c TimeZone=UTC".
        if (keyword == "options") {
            options = value;
            continue;
        }
        params.emplace_back(keyword, value);
    }
    params.emplace_back("replication", "database");
    // Timestamps in wal2json's output follow the session's time zone.
    params.emplace_back("options", options.empty() ? "-c TimeZone=UTC" : options + " -c TimeZone=UTC");
    return params;
}

std::string realtime_slot_name(bool shared_database, const std::string& host_name, const std::string& data_dir) {
    if (!shared_database) return "velmora_realtime";
    // FNV-1a: the same name on every start, whatever the build.
    unsigned long long hash = 14695981039346656037ULL;
    // The line break keeps "ab" with "c" apart from "a" with "bc". Reading the bytes as unsigned
    // gives the same hash whether or not char is signed.
    for (unsigned char c : host_name + '\n' + data_dir) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "velmora_realtime_";
    // Sixteen digits with leading zeros, so the name always has 33 characters, within PostgreSQL's
    // limit of 63. Slot names allow only lower-case letters, digits and underscores.
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xf];
    return name;
}

const char* feed_state_name(FeedState state) {
    switch (state) {
        case FeedState::Starting: return "starting";
        case FeedState::On: return "on";
        case FeedState::Retrying: return "retrying";
    }
    return "starting";
}

ChangeCapture::ChangeCapture(std::string conninfo, TransactionSink sink, std::string slot)
    : conninfo_(std::move(conninfo)), sink_(std::move(sink)), slot_(std::move(slot)) {}

ChangeCapture::~ChangeCapture() { stop(); }

Result<void, std::string> ChangeCapture::prepare_slot() {
    auto conn = pg_connect(replication_params_);
    if (!conn) return fail("realtime cannot open a replication connection: " + conn.error().message);
    // The slot name is ours (fixed, or made of hexadecimal digits), never outside input.
    (void)run_command(conn->get(), "DROP_REPLICATION_SLOT " + slot_, true);
    if (auto created = run_command(conn->get(), "CREATE_REPLICATION_SLOT " + slot_ + " LOGICAL wal2json"); !created) {
        return fail("realtime cannot create its replication slot: " + created.error());
    }
    return {};
}

// Call it once. A failure does not always mean the feed is dead: when only the slot could not be
// made, the thread is running and keeps trying. Only an unusable address leaves no thread behind.
Result<void, std::string> ChangeCapture::start() {
    auto params = replication_params(conninfo_);
    if (!params) {
        state_ = FeedState::Retrying;
        return fail(params.error());  // nothing to retry: the address itself is wrong
    }
    replication_params_ = std::move(*params);
    auto prepared = prepare_slot();
    state_ = prepared ? FeedState::On : FeedState::Retrying;
    // The outcome and reason are captured by value because the thread outlives this call. It also
    // uses the object itself, which the destructor protects by joining.
    thread_ = std::thread([this, ready = bool(prepared), first_reason = prepared ? std::string() : prepared.error()] {
        if (!ready) {
            // Said at start; from here on each new reason is said once, and the tries slow down.
            std::string last_reason = first_reason;
            auto wait = std::chrono::milliseconds(1000);
            for (;;) {
                if (!pause(wait)) return;
                auto again = prepare_slot();
                if (again) break;
                if (again.error() != last_reason) {
                    std::cerr << "velmora-server: the realtime change feed is still off: " << again.error() << "\n";
                    last_reason = again.error();
                }
                // The waits run 1, 2, 4, 8, 16 and then 30 seconds.
                wait = std::min(wait * 2, std::chrono::milliseconds(30000));
            }
            state_ = FeedState::On;
            std::cerr << "velmora-server: the realtime change feed is on\n";
        }
        run();
    });
    if (!prepared) return fail(prepared.error());
    return {};
}

void ChangeCapture::stop() {
    // The flag goes up before the join, or the thread would never leave its loops. The slot is
    // dropped after the join, since PostgreSQL refuses to drop one that is being read. A second
    // call finds nothing to join and returns.
    stopping_ = true;
    if (!thread_.joinable()) return;
    thread_.join();
    drop_slot();
}

void ChangeCapture::drop_slot() {
    // Nobody reads the slot once this server is gone, and an unread slot holds back the
    // database's log. The stream's own connection has just closed; the database may take a
    // moment to see that, so the drop is tried for a few seconds.
    std::string last_error;
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto conn = pg_connect(replication_params_);
        if (!conn) {
            last_error = conn.error().message;
            // A database that cannot be reached ends the tries at once; other errors, such as a
            // slot still in use, are retried up to 50 times, 100 ms apart.
            break;
        }
        PgResultPtr result(PQexec(conn->get(), ("DROP_REPLICATION_SLOT " + slot_).c_str()));
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return;
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (state && std::strcmp(state, "42704") == 0) return;  // never made, or already reclaimed
        last_error = PQerrorMessage(conn->get());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (auto& c : last_error) {
        if (c == '\n') c = ' ';
    }
    std::cerr << "velmora-server: could not drop the replication slot " << slot_ << ": " << last_error
              << "; the scheduled job reclaim_realtime_slots drops it later\n";
}

bool ChangeCapture::pause(std::chrono::milliseconds duration) {
    // Sleeps in slices of 50 ms so that a stop is noticed quickly even during a wait of 30
    // seconds. Returns false when the caller should give up.
    for (auto waited = std::chrono::milliseconds(0); waited < duration && !stopping_; waited += std::chrono::milliseconds(50)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !stopping_;
}

void ChangeCapture::run() {
    auto wait = std::chrono::milliseconds(200);
    while (!stopping_) {
        if (slot_missing_) {
            // Dropped while this server could not read it (the idle-slot job, an operator):
            // changes in between are gone, as after a restart, and clients refetch.
            auto made = prepare_slot();
            if (made) {
                slot_missing_ = false;
                // With 0, no commit from the new slot is taken for one already delivered.
                delivered_lsn_ = 0;
                std::cerr << "velmora-server: realtime capture: the replication slot was gone; made it again\n";
            } else {
                std::cerr << "velmora-server: realtime capture: " << made.error() << "\n";
                if (!pause(wait)) break;
                wait = std::min(wait * 2, std::chrono::milliseconds(5000));
                continue;
            }
        }
        // Returns success only when stopping, so any outcome that gets past the next check is a
        // failure to log and retry.
        auto outcome = stream_once();
        if (stopping_) break;
        if (!outcome) {
            state_ = FeedState::Retrying;
            std::cerr << "velmora-server: realtime capture: " << outcome.error() << "; reconnecting\n";
        }
        if (!pause(wait)) break;
        wait = std::min(wait * 2, std::chrono::milliseconds(5000));
    }
}

Result<void, std::string> ChangeCapture::stream_once() {
    auto connected = pg_connect(replication_params_);
    if (!connected) return fail(connected.error().message);
    PGconn* conn = connected->get();
    const std::string start = "START_REPLICATION SLOT " + slot_ +
                              " LOGICAL 0/0 (\"format-version\" '2', \"include-timestamp\" '1', "
                              "\"include-types\" '1', \"include-type-oids\" '0', \"include-pk\" '1', "
                              "\"include-transaction\" '1', \"include-xids\" '1', \"actions\" 'insert,update,delete', "
                              "\"add-tables\" 'public.*')";
    {
        PgResultPtr started(PQexec(conn, start.c_str()));
        if (PQresultStatus(started.get()) != PGRES_COPY_BOTH) {
            const char* sqlstate = PQresultErrorField(started.get(), PG_DIAG_SQLSTATE);
            // 42704 is PostgreSQL's "undefined object". It tells run() to make the slot again
            // before reconnecting; other errors lead to a plain reconnect.
            slot_missing_ = sqlstate && std::strcmp(sqlstate, "42704") == 0;
            std::string why = PQerrorMessage(conn);
            for (auto& c : why) {
                if (c == '\n') c = ' ';
            }
            return fail("START_REPLICATION failed: " + why);
        }
    }
    state_ = FeedState::On;

    unsigned long long received_lsn = 0;
    unsigned long long commit_pending_lsn = 0;
    std::vector<RowChange> transaction;
    std::string commit_timestamp;
    unsigned long long transaction_id = 0;
    auto last_status = std::chrono::steady_clock::now();

    auto send_status = [&](bool reply) -> bool {
        // 34 bytes: the tag, the written, flushed and applied positions, the clock and the reply
        // flag.
        char message[1 + 8 * 4 + 1];
        message[0] = 'r';
        write_u64(message + 1, received_lsn);
        // Only delivered work is reported as flushed, because the server may discard its log up to
        // there. Reporting the received position instead could lose a transaction that was still
        // being gathered when the connection broke.
        write_u64(message + 9, delivered_lsn_);
        write_u64(message + 17, delivered_lsn_);
        write_u64(message + 25, static_cast<unsigned long long>(replication_now()));
        message[33] = reply ? 1 : 0;
        last_status = std::chrono::steady_clock::now();
        return PQputCopyData(conn, message, sizeof message) == 1 && PQflush(conn) == 0;
    };

    while (!stopping_) {
        CopyBuffer buffer;
        // The last argument asks for no blocking: 0 means no complete row yet, so the loop can go
        // on to check the stop flag.
        int length = PQgetCopyData(conn, &buffer.data, 1);
        if (length == 0) {
            // An idle stream still reports every 10 seconds or so; a server that hears nothing for
            // its sender timeout closes the connection.
            if (std::chrono::steady_clock::now() - last_status > std::chrono::seconds(10) && !send_status(false)) {
                return fail(std::string("cannot report the position: ") + PQerrorMessage(conn));
            }
            pollfd fd{PQsocket(conn), POLLIN, 0};
            // Waits at most 100 ms for data, which bounds how late a stop is seen here.
            poll(&fd, 1, 100);
            if (!PQconsumeInput(conn)) return fail(std::string("connection lost: ") + PQerrorMessage(conn));
            continue;
        }
        if (length == -1) return fail(std::string("stream ended: ") + PQerrorMessage(conn));
        if (length < 0) return fail(std::string("stream failed: ") + PQerrorMessage(conn));

        // A keepalive is the tag, the server's position at 1, its clock at 9 and at 17 a byte that
        // is not zero when it wants an answer: 18 bytes.
        if (buffer.data[0] == 'k' && length >= 18) {
            received_lsn = std::max(received_lsn, read_u64(buffer.data + 1));
            if (buffer.data[17] && !send_status(false)) return fail(std::string("cannot answer the keepalive"));
            continue;
        }
        // Log data has a 25-byte header: the tag, two positions and a clock. The wal2json text
        // follows it.
        if (buffer.data[0] != 'w' || length < 25) continue;
        unsigned long long start_lsn = read_u64(buffer.data + 1);
        received_lsn = std::max(received_lsn, start_lsn);
        auto line = parse_wal_line(std::string_view(buffer.data + 25, static_cast<std::size_t>(length - 25)));
        if (!line) {
            std::cerr << "velmora-server: realtime capture skipped a line: " << line.error() << "\n";
            continue;
        }
        // The line parsed but holds nothing to act on.
        if (!*line) continue;
        if (auto* begin = std::get_if<TransactionBegin>(&**line)) {
            // Drops changes left from a transaction whose commit did not arrive.
            transaction.clear();
            commit_timestamp = begin->timestamp;
            transaction_id = begin->transaction_id;
            commit_pending_lsn = 0;
        } else if (auto* change = std::get_if<RowChange>(&**line)) {
            change->commit_timestamp = commit_timestamp;
            change->transaction_id = transaction_id;
            transaction.push_back(std::move(*change));
        } else {
            commit_pending_lsn = start_lsn;
            // A transaction already handed on before a reconnect comes again; skip it.
            if (commit_pending_lsn > delivered_lsn_ && !transaction.empty()) sink_(transaction);
            // Moves on for empty transactions too, so the server can release their log.
            delivered_lsn_ = std::max(delivered_lsn_, commit_pending_lsn);
            transaction.clear();
            if (!send_status(false)) return fail(std::string("cannot report the position"));
        }
    }
    return {};
}

}  // namespace velmora::server::realtime
