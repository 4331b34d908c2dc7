/*
 * Drives the PostgreSQL programs as child processes and keeps paths, a user, a port and one flag
 * between calls. start() prepares the folders, creates the cluster or attaches to one already up,
 * and otherwise picks a port, writes it to a runtime configuration file and launches. That file is
 * also how a second process learns the port. Only a launch made here sets running_, so stop() and
 * the destructor leave an attached cluster alone. The connection strings carry a usable port only
 * once start() has succeeded.
 */
#include "db/managed_cluster.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iostream>

#include "db/process.hpp"

namespace velmora::server {
namespace fs = std::filesystem;
namespace {

// Asks the kernel for a loopback port nobody uses right now.
Result<int, std::string> free_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return fail(std::string("socket failed"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    // Port 0 makes bind pick a free port, and getsockname reads back which one. If either call
    // fails, port stays 0 and turns into the error below, after the socket has been closed.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    // The port has to be released here, because PostgreSQL will bind it itself.
    close(fd);
    if (port == 0) return fail(std::string("no free loopback port"));
    return port;
}

// Gives the path to the user and that user's primary group. It is called only when run_as_ is set,
// which means the process is root.
Result<void, std::string> chown_to(const fs::path& path, const std::string& user) {
    passwd* entry = getpwnam(user.c_str());
    if (!entry) return fail("no system user " + user);
    if (chown(path.c_str(), entry->pw_uid, entry->pw_gid) != 0) {
        return fail("cannot hand " + path.string() + " to " + user);
    }
    return {};
}

// Searches the tab-separated listing for a line that starts with the name. Demanding the line
// start and the tab stops "port" from matching inside a longer setting name; the second search
// covers the very first line, which has no newline before it. If the program cannot run, the
// setting counts as unknown.
bool postgres_knows_setting(const std::string& name) {
    auto described = run_process({(postgres_bin_dir() / "postgres").string(), "--describe-config"});
    if (!described || described->exit_code != 0) return false;
    return described->output.find("\n" + name + "\t") != std::string::npos ||
           described->output.rfind(name + "\t", 0) == 0;
}

}  // namespace

fs::path postgres_bin_dir() {
    if (const char* dir = std::getenv("VELMORA_PG_BIN")) return dir;
    return "/usr/lib/postgresql/15/bin";
}

ManagedCluster::ManagedCluster(fs::path data_dir) {
    fs::path root = data_dir / "db";
    pgdata_ = root / "pgdata";
    socket_dir_ = root / "socket";
    log_file_ = root / "postgres.log";
    // PostgreSQL refuses to run as root, so root hands its programs to this user. For any other
    // user run_as_ stays empty and the programs run as the caller.
    if (geteuid() == 0) run_as_ = "postgres";
}

ManagedCluster::~ManagedCluster() { stop(); }

// Runs on every start, so folders that already exist are no error. pgdata_ itself is not made
// here, because initdb creates it.
Result<void, std::string> ManagedCluster::prepare_folders() {
    std::error_code ec;
    fs::path root = pgdata_.parent_path();
    fs::create_directories(root, ec);
    fs::create_directories(socket_dir_, ec);
    if (ec) return fail("cannot create " + root.string() + ": " + ec.message());
    // The data directory itself must be reachable by the cluster's user; its own folder is private.
    fs::permissions(root.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec, ec);
    fs::permissions(root, fs::perms::owner_all, ec);
    fs::permissions(socket_dir_, fs::perms::owner_all, ec);
    if (run_as_) {
        // pgdata_ needs no handing over: initdb runs as this user and creates it inside root,
        // which the user must own by then.
        for (const auto& path : {root, socket_dir_}) {
            if (auto owned = chown_to(path, *run_as_); !owned) return owned;
        }
    }
    return {};
}

Result<void, std::string> ManagedCluster::initialise() {
    auto outcome = run_process({(postgres_bin_dir() / "initdb").string(), "-D", pgdata_.string(), "-U",
                                "postgres", "-E", "UTF8", "--locale=C.UTF-8", "--auth-local=trust",
                                "--auth-host=scram-sha-256"},
                               run_as_);
    if (!outcome) return fail(outcome.error());
    // run_process reports an error only when no child could be started; a program that ran and
    // failed shows up as a non-zero exit code with its output.
    if (outcome->exit_code != 0) return fail("initdb failed:\n" + outcome->output);

    // Settings that never change go into the cluster's own file; the port is chosen per start.
    std::ofstream conf(pgdata_ / "postgresql.conf", std::ios::app);
    conf << "\n# Written by velmora-server\n"
         << "wal_level = logical\n"
         << "max_replication_slots = 10\n"
         << "max_wal_senders = 10\n"
         << "max_connections = 100\n"
         << "unix_socket_permissions = 0700\n"
         << "include_if_exists = 'velmora-runtime.conf'\n";
    // An unknown name in postgresql.conf keeps PostgreSQL from starting, so the line is written
    // only when this build lists the setting.
    if (postgres_knows_setting("output_plugin_libraries")) {
        conf << "output_plugin_libraries = 'pgoutput,test_decoding,wal2json'\n";
    }
    if (!conf) return fail(std::string("cannot write postgresql.conf"));
    return {};
}

Result<void, std::string> ManagedCluster::start() {
    if (auto ready = prepare_folders(); !ready) return ready;
    // initdb writes PG_VERSION, so its presence marks an existing cluster. A cluster created just
    // now cannot be running, which is why attaching is tried only in the other branch.
    if (!fs::exists(pgdata_ / "PG_VERSION")) {
        if (auto created = initialise(); !created) return created;
    } else if (auto attached = attach_if_running(); attached) {
        return {};
    }
    auto port = free_loopback_port();
    if (!port) return fail(port.error());
    port_ = *port;
    fs::path runtime = pgdata_ / "velmora-runtime.conf";
    {
        // Rewritten for each launch, since the port changes. The block closes the file, and so
        // flushes it, before pg_ctl starts a server that reads it.
        std::ofstream conf(runtime, std::ios::trunc);
        conf << "port = " << port_ << "\n"
             << "listen_addresses = '127.0.0.1'\n"
             << "unix_socket_directories = '" << socket_dir_.string() << "'\n";
        if (!conf) return fail("cannot write " + runtime.string());
    }
    if (run_as_) {
        if (auto owned = chown_to(runtime, *run_as_); !owned) return owned;
    }
    // With -w, pg_ctl returns only when the server is ready or 60 seconds have passed, so callers
    // may connect as soon as start() succeeds.
    auto outcome = run_process({(postgres_bin_dir() / "pg_ctl").string(), "-D", pgdata_.string(), "-l",
                                log_file_.string(), "-w", "-t", "60", "start"},
                               run_as_);
    if (!outcome) return fail(outcome.error());
    if (outcome->exit_code != 0) {
        return fail("the database did not start (see " + log_file_.string() + "):\n" + outcome->output);
    }
    // From here on this object owns the running server and must stop it. The attached path returns
    // earlier and leaves the flag false.
    running_ = true;
    return {};
}

bool ManagedCluster::attach_if_running() {
    // A second command (create-user next to a serving server) uses the running cluster as it is
    // and leaves stopping it to the process that started it.
    auto status = run_process({(postgres_bin_dir() / "pg_ctl").string(), "-D", pgdata_.string(), "status"}, run_as_);
    if (!status || status->exit_code != 0) return false;
    std::ifstream conf(pgdata_ / "velmora-runtime.conf");
    std::string line;
    while (std::getline(conf, line)) {
        // The offset 7 is the length of "port = ", so "port = 5433" gives 5433. If several lines
        // match, the last one counts.
        if (line.rfind("port = ", 0) == 0) port_ = std::atoi(line.c_str() + 7);
    }
    // Without a port no connection string can be built, so the cluster then counts as not attached
    // and start() goes on to launch.
    return port_ > 0;
}

void ManagedCluster::stop() {
    if (!running_) return;
    // Cleared before the attempt, so the destructor does not try again after an explicit stop().
    running_ = false;
    // Fast mode disconnects clients instead of waiting for them to leave, and -w holds the call
    // until the shutdown has finished.
    auto outcome = run_process({(postgres_bin_dir() / "pg_ctl").string(), "-D", pgdata_.string(), "-m",
                                "fast", "-w", "stop"},
                               run_as_);
    if (!outcome || outcome->exit_code != 0) {
        std::cerr << "velmora-server: stopping the database failed\n";
    }
}

// A host that begins with a slash is taken by libpq as a socket folder, and the port then selects
// the socket file inside it. No password is included because initdb set local connections to need
// none.
std::string ManagedCluster::conninfo(const std::string& user) const {
    return "host=" + socket_dir_.string() + " port=" + std::to_string(port_) + " dbname=postgres user=" + user;
}

std::string ManagedCluster::superuser_conninfo() const { return conninfo("postgres"); }
std::string ManagedCluster::api_conninfo() const { return conninfo("authenticator"); }

}  // namespace velmora::server
