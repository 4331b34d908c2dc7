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
    constexpr long long kEpochOffsetSeconds = 946684800;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    return micros - kEpochOffsetSeconds * 1000000LL;
}

unsigned long long read_u64(const char* bytes) {
    unsigned long long value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

void write_u64(char* out, unsigned long long value) {
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0xff);
        value >>= 8;
    }
}

struct CopyBuffer {
    char* data = nullptr;
    ~CopyBuffer() {
        if (data) PQfreemem(data);
    }
};

std::string replication_conninfo(const std::string& conninfo) {
    // Timestamps in wal2json's output follow the session's time zone.
    return conninfo + " replication=database options='-c TimeZone=UTC'";
}

Result<void, std::string> run_command(PGconn* conn, const std::string& command, bool tolerate_failure = false) {
    PgResultPtr result(PQexec(conn, command.c_str()));
    auto status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_BOTH || tolerate_failure) {
        return {};
    }
    return fail(command.substr(0, command.find(' ')) + " failed: " + PQerrorMessage(conn));
}

}  // namespace

ChangeCapture::ChangeCapture(std::string conninfo, TransactionSink sink, std::string slot)
    : conninfo_(std::move(conninfo)), sink_(std::move(sink)), slot_(std::move(slot)) {}

ChangeCapture::~ChangeCapture() { stop(); }

Result<void, std::string> ChangeCapture::start() {
    auto conn = pg_connect(replication_conninfo(conninfo_));
    if (!conn) return fail("realtime cannot open a replication connection: " + conn.error().message);
    // The slot name is a fixed identifier of ours, never outside input.
    (void)run_command(conn->get(), "DROP_REPLICATION_SLOT " + slot_, true);
    if (auto created = run_command(conn->get(), "CREATE_REPLICATION_SLOT " + slot_ + " LOGICAL wal2json"); !created) {
        return fail("realtime cannot create its replication slot: " + created.error());
    }
    thread_ = std::thread([this] { run(); });
    return {};
}

void ChangeCapture::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void ChangeCapture::run() {
    auto pause = std::chrono::milliseconds(200);
    while (!stopping_) {
        auto outcome = stream_once();
        if (stopping_) break;
        if (!outcome) std::cerr << "velmora-server: realtime capture: " << outcome.error() << "; reconnecting\n";
        for (auto waited = std::chrono::milliseconds(0); waited < pause && !stopping_; waited += std::chrono::milliseconds(50)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        pause = std::min(pause * 2, std::chrono::milliseconds(5000));
    }
}

Result<void, std::string> ChangeCapture::stream_once() {
    auto connected = pg_connect(replication_conninfo(conninfo_));
    if (!connected) return fail(connected.error().message);
    PGconn* conn = connected->get();
    const std::string start = "START_REPLICATION SLOT " + slot_ +
                              " LOGICAL 0/0 (\"format-version\" '2', \"include-timestamp\" '1', "
                              "\"include-types\" '1', \"include-type-oids\" '0', \"include-pk\" '1', "
                              "\"include-transaction\" '1', \"include-xids\" '1', \"actions\" 'insert,update,delete', "
                              "\"add-tables\" 'public.*')";
    if (auto started = run_command(conn, start); !started) return fail(started.error());

    unsigned long long received_lsn = 0;
    unsigned long long commit_pending_lsn = 0;
    std::vector<RowChange> transaction;
    std::string commit_timestamp;
    unsigned long long transaction_id = 0;
    auto last_status = std::chrono::steady_clock::now();

    auto send_status = [&](bool reply) -> bool {
        char message[1 + 8 * 4 + 1];
        message[0] = 'r';
        write_u64(message + 1, received_lsn);
        write_u64(message + 9, delivered_lsn_);
        write_u64(message + 17, delivered_lsn_);
        write_u64(message + 25, static_cast<unsigned long long>(replication_now()));
        message[33] = reply ? 1 : 0;
        last_status = std::chrono::steady_clock::now();
        return PQputCopyData(conn, message, sizeof message) == 1 && PQflush(conn) == 0;
    };

    while (!stopping_) {
        CopyBuffer buffer;
        int length = PQgetCopyData(conn, &buffer.data, 1);
        if (length == 0) {
            if (std::chrono::steady_clock::now() - last_status > std::chrono::seconds(10) && !send_status(false)) {
                return fail(std::string("cannot report the position: ") + PQerrorMessage(conn));
            }
            pollfd fd{PQsocket(conn), POLLIN, 0};
            poll(&fd, 1, 100);
            if (!PQconsumeInput(conn)) return fail(std::string("connection lost: ") + PQerrorMessage(conn));
            continue;
        }
        if (length == -1) return fail(std::string("stream ended: ") + PQerrorMessage(conn));
        if (length < 0) return fail(std::string("stream failed: ") + PQerrorMessage(conn));

        if (buffer.data[0] == 'k' && length >= 18) {
            received_lsn = std::max(received_lsn, read_u64(buffer.data + 1));
            if (buffer.data[17] && !send_status(false)) return fail(std::string("cannot answer the keepalive"));
            continue;
        }
        if (buffer.data[0] != 'w' || length < 25) continue;
        unsigned long long start_lsn = read_u64(buffer.data + 1);
        received_lsn = std::max(received_lsn, start_lsn);
        auto line = parse_wal_line(std::string_view(buffer.data + 25, static_cast<std::size_t>(length - 25)));
        if (!line) {
            std::cerr << "velmora-server: realtime capture skipped a line: " << line.error() << "\n";
            continue;
        }
        if (!*line) continue;
        if (auto* begin = std::get_if<TransactionBegin>(&**line)) {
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
            delivered_lsn_ = std::max(delivered_lsn_, commit_pending_lsn);
            transaction.clear();
            if (!send_status(false)) return fail(std::string("cannot report the position"));
        }
    }
    return {};
}

}  // namespace velmora::server::realtime
