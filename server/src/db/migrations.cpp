/*
 * Brings a database up to date from folders of SQL files. apply_sql_folders takes the folders in
 * the order given, asks sql_files_in_order for each one's sorted files, and skips names already in
 * the bookkeeping table. A single connection serves the whole run, because the lock that keeps
 * other servers out belongs to its session. The first failure ends the run, and files committed
 * before it stay applied.
 */
#include "db/migrations.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "db/pg_connection.hpp"

namespace velmora::server {
namespace fs = std::filesystem;

Result<std::vector<fs::path>, std::string> sql_files_in_order(const SqlFolder& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A folder that does not exist counts as empty rather than as an error.
    if (!fs::is_directory(folder.path, ec)) return files;
    // Accepts 0001_users.sql but not 1_users.sql or 0001-users.sql.
    static const std::regex numbered(R"(^[0-9]{4}_[A-Za-z0-9_]+\.sql$)");
    for (const auto& entry : fs::directory_iterator(folder.path, ec)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".sql") continue;
        std::string name = entry.path().filename().string();
        if (folder.numbered && !std::regex_match(name, numbered)) {
            return fail("migration file " + name + " is not named NNNN_name.sql");
        }
        files.push_back(entry.path());
    }
    // All paths share one folder, so the file name decides. Fixed-width numbers make text order
    // match number order: 0009 comes before 0010, whereas a bare 10 would sort before 9.
    std::sort(files.begin(), files.end());
    if (folder.numbered) {
        // Sorting puts equal numbers side by side, so comparing neighbours finds every clash. With
        // 0003_a.sql and 0003_b.sql the error names the second.
        for (std::size_t i = 1; i < files.size(); ++i) {
            if (files[i].filename().string().substr(0, 4) == files[i - 1].filename().string().substr(0, 4)) {
                return fail("two migrations share the number of " + files[i].filename().string());
            }
        }
    }
    return files;
}

Result<std::vector<std::string>, std::string> apply_sql_folders(const std::string& superuser_conninfo,
                                                                const std::vector<SqlFolder>& folders) {
    auto connected = pg_connect(superuser_conninfo);
    if (!connected) return fail("cannot reach the database: " + connected.error().message);
    PGconn* conn = connected->get();
    auto describe = [](const DbError& error) { return error.sqlstate + " " + error.message; };

    // Two servers starting on one database must not apply the same file twice.
    const char* setup =
        "SELECT pg_advisory_lock(7240117);"
        "CREATE SCHEMA IF NOT EXISTS velmora_meta;"
        "CREATE TABLE IF NOT EXISTS velmora_meta.applied_sql ("
        "  name text PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now());";
    // The advisory lock is held by the session, not by a transaction, so it lasts through the
    // commits below and goes when the connection closes on return. A second server waits in this
    // call and then finds the files recorded.
    if (auto ready = pg_run_script(conn, setup); !ready) return fail(describe(ready.error()));

    std::vector<std::string> applied;
    for (const auto& folder : folders) {
        auto files = sql_files_in_order(folder);
        if (!files) return fail(files.error());
        for (const auto& file : *files) {
            // The key is label and file name, such as "migrations/0001_users.sql". The content is
            // not compared, so editing a recorded file does not run it again, while renaming it or
            // its label does.
            std::string name = folder.label + "/" + file.filename().string();
            const char* params[] = {name.c_str()};
            PgResultPtr seen(PQexecParams(conn, "SELECT 1 FROM velmora_meta.applied_sql WHERE name = $1", 1,
                                          nullptr, params, nullptr, nullptr, 0));
            if (PQresultStatus(seen.get()) != PGRES_TUPLES_OK) return fail(describe(pg_error(conn, seen.get())));
            if (PQntuples(seen.get()) > 0) continue;

            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            // The script and its record share one transaction, so neither is kept without the
            // other. A file must therefore not commit by itself or use statements that PostgreSQL
            // bars from a transaction block.
            if (auto begun = pg_run_script(conn, "BEGIN"); !begun) return fail(describe(begun.error()));
            auto ran = pg_run_script(conn, text.str());
            if (!ran) {
                PgResultPtr rollback(PQexec(conn, "ROLLBACK"));
                return fail(name + ": " + describe(ran.error()));
            }
            PgResultPtr recorded(PQexecParams(conn, "INSERT INTO velmora_meta.applied_sql (name) VALUES ($1)", 1,
                                              nullptr, params, nullptr, nullptr, 0));
            if (PQresultStatus(recorded.get()) != PGRES_COMMAND_OK) {
                // Read before the rollback, because pg_error may take its text from the
                // connection, and the next command replaces that text.
                auto error = pg_error(conn, recorded.get());
                PgResultPtr rollback(PQexec(conn, "ROLLBACK"));
                return fail(name + ": " + describe(error));
            }
            if (auto committed = pg_run_script(conn, "COMMIT"); !committed) {
                return fail(name + ": " + describe(committed.error()));
            }
            applied.push_back(name);
        }
    }
    return applied;
}

}  // namespace velmora::server
