/*
 * Saves a server's database, roles, stored files and signing secret into one folder, and puts them
 * back into an empty server. Both directions first turn the connection string into a form for the
 * PostgreSQL tools, then run those tools as child processes and copy the files directly. Saving
 * keeps one transaction open across the dump and the file copy, and writes backup.json last.
 * Restoring makes its emptiness and secret checks before it changes anything, then loads roles,
 * database, files and secret in that order. Each step returns its failure at once, and what was
 * already written stays in place.
 */
#include "app/backup.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "db/managed_cluster.hpp"
#include "db/pg_connection.hpp"
#include "db/process.hpp"

namespace velmora::server::app {
namespace {

namespace fs = std::filesystem;

// The connection string without its password, which goes to the tools through PGPASSWORD so
// that it never shows in the process list.
struct ToolConnection {
    std::string conninfo;
};

// Rebuilds the string from its parsed keywords. The password is put in this process's own
// environment instead, where it remains after the call, and a later call with a password replaces
// it.
Result<ToolConnection, std::string> tool_connection(const std::string& conninfo) {
    auto parsed = parse_conninfo(conninfo);
    if (!parsed) return fail(parsed.error());
    std::string text;
    for (const auto& [keyword, value] : *parsed) {
        if (keyword == "password") {
            setenv("PGPASSWORD", value.c_str(), 1);
            continue;
        }
        std::string quoted;
        for (char c : value) {
            // Inside the quotes a backslash or a quote needs a backslash before it: the value it's
            // becomes 'it\'s'. Without this the value would end early.
            if (c == '\\' || c == '\'') quoted += '\\';
            quoted += c;
        }
        text += keyword + "='" + quoted + "' ";
    }
    return ToolConnection{text};
}

// Reports a tool that could not be started apart from one that ran and exited with a non-zero
// code; the latter error carries the tool's output.
Result<void, std::string> run_tool(const std::string& tool, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), (postgres_bin_dir() / tool).string());
    auto outcome = run_process(arguments);
    if (!outcome) return fail(tool + " could not run: " + outcome.error());
    if (outcome->exit_code != 0) return fail(tool + " failed:\n" + outcome->output);
    return {};
}

bool empty_or_missing(const fs::path& folder) {
    std::error_code ec;
    return !fs::exists(folder, ec) || fs::is_empty(folder, ec);
}

// The target is created before the source is looked at, so a server without stored files still
// yields an empty folder and counts as success.
Result<void, std::string> copy_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) return fail("cannot create " + to.string() + ": " + ec.message());
    if (!fs::exists(from)) return {};
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
    return {};
}

Result<std::string, std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Result<void, std::string> write_private_file(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + file.string());
    // The mode is narrowed while the file is still empty, so the content never lies in it under
    // wider permissions.
    chmod(file.c_str(), 0600);
    out << content;
    // Flushing here brings out write errors, such as a full disk, that would otherwise surface
    // only in the destructor and be lost.
    if (!out.flush()) return fail("cannot write " + file.string());
    return {};
}

}  // namespace

Result<void, std::string> write_backup(const BackupPlaces& from, const fs::path& folder) {
    if (!empty_or_missing(folder)) return fail("the backup folder " + folder.string() + " is not empty");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("cannot create " + folder.string() + ": " + ec.message());
    // Closed to other users before any data is put inside.
    chmod(folder.c_str(), 0700);
    auto tool = tool_connection(from.conninfo);
    if (!tool) return fail(tool.error());

    // Holds back every change to stored objects until the files are copied, and exports the
    // snapshot pg_dump reads, so rows and files are of one moment.
    auto conn = pg_connect(from.conninfo);
    if (!conn) return fail("cannot connect to the database: " + conn.error().message);
    PgSession session(conn->get());
    std::string snapshot;
    // The order matters: share mode waits for running writers of the table and blocks new ones,
    // and the transaction's snapshot is taken only by the select that follows. Every change
    // finished before the lock is therefore in the snapshot.
    for (const char* step : {"begin isolation level repeatable read",
                             "lock table storage.objects in share mode",
                             "select pg_export_snapshot()"}) {
        auto done = session.exec(step);
        if (!done) return fail(std::string("cannot start the backup: ") + done.error().message);
        // Only the last step returns a row, so the id survives the loop.
        if (!done->rows.empty()) snapshot = done->rows[0][0].value_or("");
    }
    // pg_dump uses its own connection and can adopt the snapshot only while the exporting
    // transaction is open, so the commit must not move above this.
    if (auto dumped = run_tool("pg_dump", {"--format=directory", "--snapshot=" + snapshot, "--file",
                                           (folder / "database").string(), "--dbname", tool->conninfo});
        !dumped) {
        return dumped;
    }
    // Roles belong to the cluster and are not part of a pg_dump, hence the separate file.
    if (auto roles = run_tool("pg_dumpall", {"--roles-only", "--no-role-passwords", "--file",
                                             (folder / "roles.sql").string(), "--dbname", tool->conninfo});
        !roles) {
        return roles;
    }
    if (auto copied = copy_tree(from.storage_dir, folder / "storage"); !copied) return copied;
    (void)session.exec("commit");

    // The file is absent when the server was given its secret as a setting and never created one.
    // The backup then has no jwt-secret, and the restore skips it.
    if (fs::exists(from.secret_file)) {
        auto secret = read_file(from.secret_file);
        if (!secret) return fail(secret.error());
        if (auto written = write_private_file(folder / "jwt-secret", *secret); !written) return written;
    }
    const auto now = std::chrono::system_clock::now();
    nlohmann::json manifest = {{"format", 1},
                               {"made_at_unix", std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()},
                               {"snapshot", snapshot}};
    // Written after every other part, and restore_backup refuses a folder without it, so a backup
    // that stopped halfway is not taken for a whole one.
    std::ofstream(folder / "backup.json") << manifest.dump(2) << "\n";
    return {};
}

Result<void, std::string> restore_backup(const fs::path& folder, const BackupPlaces& into) {
    if (!fs::exists(folder / "backup.json") || !fs::is_directory(folder / "database")) {
        return fail(folder.string() + " is not a backup (no backup.json or database/)");
    }
    if (!empty_or_missing(into.storage_dir)) {
        return fail("the storage folder " + into.storage_dir.string() + " is not empty; restore needs an empty one");
    }
    // Tokens signed with one secret do not verify with another, so a differing secret is refused
    // before the database is touched. A file that cannot be read counts as differing.
    if (fs::exists(folder / "jwt-secret") && fs::exists(into.secret_file)) {
        auto saved = read_file(folder / "jwt-secret");
        auto present = read_file(into.secret_file);
        if (!saved || !present || *saved != *present) {
            return fail("the data directory already has another signing secret (" + into.secret_file.string() +
                        "); restore into a new data directory");
        }
    }
    auto conn = pg_connect(into.conninfo);
    if (!conn) return fail("cannot connect to the database: " + conn.error().message);
    PgSession session(conn->get());
    // to_regclass gives null for a missing table instead of an error, so the query also works on a
    // fresh database.
    auto used = session.exec("select to_regclass('auth.users') is not null or to_regclass('app_private.scheduled_jobs') is not null");
    if (!used) return fail("cannot read the database: " + used.error().message);
    if (used->rows.at(0).at(0) == "t") return fail(std::string("the database is not empty; restore needs an empty one"));

    auto tool = tool_connection(into.conninfo);
    if (!tool) return fail(tool.error());
    // Roles belong to the whole cluster: those that exist already are kept as they are.
    auto roles = run_process({(postgres_bin_dir() / "psql").string(), "-X", "-q", "-d", tool->conninfo, "-f",
                              (folder / "roles.sql").string()});
    // Only a failure to launch stops the restore. The exit code is not looked at, because a role
    // that already exists makes its statement fail and psql carries on with the next.
    if (!roles) return fail("psql could not run: " + roles.error());
    // Runs after the roles because the dump's grants name them. With --no-owner the restored
    // objects belong to the connecting user.
    if (auto restored = run_tool("pg_restore", {"--exit-on-error", "--no-owner", "--dbname", tool->conninfo,
                                                (folder / "database").string()});
        !restored) {
        return restored;
    }
    if (auto copied = copy_tree(folder / "storage", into.storage_dir); !copied) return copied;
    // An existing secret file was found equal above, so it is left alone.
    if (fs::exists(folder / "jwt-secret") && !fs::exists(into.secret_file)) {
        auto secret = read_file(folder / "jwt-secret");
        if (!secret) return fail(secret.error());
        if (auto written = write_private_file(into.secret_file, *secret); !written) return written;
    }
    return {};
}

}  // namespace velmora::server::app
