// velmora-server: the local backend. `serve` (the default) runs the HTTP services over a managed
// or given PostgreSQL; `create-user` adds a confirmed account;
// `grant-moderator` / `revoke-moderator` name Velmora's moderators.
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "app/backup.hpp"
#include "app/discovery.hpp"
#include "app/router.hpp"
#include "app/secret_file.hpp"
#include "app/settings.hpp"
#include "auth/accounts.hpp"
#include "auth/auth_service.hpp"
#include "auth/signing_secret.hpp"
#include "db/managed_cluster.hpp"
#include "db/migrations.hpp"
#include "db/pg_pool.hpp"
#include "functions/ai_assist.hpp"
#include "functions/function_host.hpp"
#include "functions/on_content.hpp"
#include "translate/translator.hpp"
#include "functions/marketplace.hpp"
#include "functions/staff_invites.hpp"
#include "functions/account_deletion.hpp"
#include "http/http_server.hpp"
#include "jobs/job_runner.hpp"
#include "jobs/outgoing_mail_job.hpp"
#include "jobs/orphaned_files_job.hpp"
#include "jobs/released_files_job.hpp"
#include "mail/mailer.hpp"
#include "realtime/change_capture.hpp"
#include "realtime/realtime_service.hpp"
#include "rest/rest_service.hpp"
#include "storage/storage_service.hpp"

namespace {

using namespace velmora::server;
namespace fs = std::filesystem;

// Tells an unset variable (no value) from one set to nothing (an empty string). Callers that want
// both treated alike must test for empty as well.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Returns the exit code 1, so that a command can print its error and leave in one statement.
int complain(const std::string& message) {
    std::cerr << "velmora-server: " << message << "\n";
    return 1;
}

// The database the server works on: its own cluster, or the one --database-url names.
struct DatabaseAccess {
    // Null when the database was given by URL. Otherwise it owns the running cluster, so this
    // struct must outlive everything that connects through the strings below.
    std::unique_ptr<ManagedCluster> cluster;
    std::string owner_conninfo;  // migrations and the server's own services
    std::string api_conninfo;    // REST requests, which switch to the caller's role
};

// Brings the database up and its schema up to date before handing out connection strings. Creating
// a user, changing a moderator and backing up come through here too, so those commands also apply
// pending migrations.
velmora::Result<DatabaseAccess, std::string> open_database(const app::ServeSettings& settings) {
    DatabaseAccess access;
    // A given database has a single connection string, which then serves both the owner's work and
    // the API's.
    if (settings.database_url) {
        access.owner_conninfo = *settings.database_url;
        access.api_conninfo = *settings.database_url;
    } else {
        access.cluster = std::make_unique<ManagedCluster>(settings.data_dir);
        // The cluster must have started before its connection strings are taken.
        if (auto started = access.cluster->start(); !started) return velmora::fail(started.error());
        access.owner_conninfo = access.cluster->superuser_conninfo();
        access.api_conninfo = access.cluster->api_conninfo();
    }
    std::vector<SqlFolder> folders = {{"bootstrap", settings.sql_dir / "bootstrap", false},
                                      {"migrations", settings.sql_dir / "migrations", true}};
    // The operator's own folder is listed last, after the bootstrap and the regular migrations.
    if (settings.extra_migrations) folders.push_back({"extra", *settings.extra_migrations, true});
    auto applied = apply_sql_folders(access.owner_conninfo, folders);
    if (!applied) return velmora::fail("applying the database schema failed: " + applied.error());
    // Logged to stderr, which leaves stdout to the command's own result.
    for (const auto& name : *applied) std::cerr << "velmora-server: applied " << name << "\n";
    return access;
}

// The first step of each command that works on data, because the cluster, the secret and the
// outbox live in this directory. One that exists already is not an error.
velmora::Result<void, std::string> prepare_data_dir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return velmora::fail("cannot create the data directory " + dir.string() + ": " + ec.message());
    // As root the database runs as another user, which must be able to pass through.
    if (geteuid() == 0) chmod(dir.c_str(), 0755);
    return {};
}

int create_user(const app::Command& command) {
    const auto& settings = command.settings;
    if (auto ready = prepare_data_dir(settings.data_dir); !ready) return complain(ready.error());
    auto access = open_database(settings);
    if (!access) return complain(access.error());
    std::string password = command.create_user.password;
    // A dash reads one line from standard input, which keeps the password out of the process list
    // and the shell history.
    if (password == "-") std::getline(std::cin, password);
    // One statement-sized job needs no more than a single connection.
    PgPool pool(access->owner_conninfo, 1);
    auto created = auth::create_confirmed_user(pool, command.create_user.email, password, command.create_user.metadata);
    if (!created) return complain(created.error());
    std::cout << *created << "\n";
    return 0;
}

// Makes an account a moderator of the marketplace and community, or takes that away.
int set_moderator(const app::Command& command, bool on) {
    if (auto ready = prepare_data_dir(command.settings.data_dir); !ready) return complain(ready.error());
    auto access = open_database(command.settings);
    if (!access) return complain(access.error());
    // The account is changed through the owner's connection, not the one REST requests use.
    PgPool pool(access->owner_conninfo, 1);
    auto changed = auth::set_moderator(pool, command.moderator_email, on);
    if (!changed) return complain(changed.error());
    std::cout << (on ? "moderator: " : "no longer a moderator: ") << command.moderator_email << "\n";
    return 0;
}

// The fallbacks must stay equal to those in serve: storage under the data directory unless set,
// and the secret in jwt-secret. If they drift apart, a backup saves folders the server does not
// use.
app::BackupPlaces backup_places(const app::ServeSettings& settings, std::string conninfo) {
    return {std::move(conninfo), settings.storage_dir.value_or(settings.data_dir / "storage"),
            settings.data_dir / "jwt-secret"};
}

// The database is opened the same way as for serving, so the dump holds the schema after any
// pending migrations. The access object stays in scope, which keeps a managed cluster running
// until the backup is done.
int backup(const app::Command& command) {
    const auto& settings = command.settings;
    if (auto ready = prepare_data_dir(settings.data_dir); !ready) return complain(ready.error());
    auto access = open_database(settings);
    if (!access) return complain(access.error());
    if (auto saved = app::write_backup(backup_places(settings, access->owner_conninfo), command.backup_folder); !saved) {
        return complain("the backup failed: " + saved.error());
    }
    std::cout << "velmora-server: backup written to " << command.backup_folder.string() << "\n";
    return 0;
}

// Does not go through open_database: that would create the schema, and restore_backup refuses a
// database that already has those tables.
int restore(const app::Command& command) {
    const auto& settings = command.settings;
    if (auto ready = prepare_data_dir(settings.data_dir); !ready) return complain(ready.error());
    // Into the database as it is: the backup brings its schema along.
    std::unique_ptr<ManagedCluster> cluster;
    std::string conninfo;
    if (settings.database_url) {
        conninfo = *settings.database_url;
    } else {
        // Declared outside this branch so that the cluster still runs while the restore below uses
        // it.
        cluster = std::make_unique<ManagedCluster>(settings.data_dir);
        if (auto started = cluster->start(); !started) return complain(started.error());
        conninfo = cluster->superuser_conninfo();
    }
    if (auto restored = app::restore_backup(command.backup_folder, backup_places(settings, conninfo)); !restored) {
        return complain("the restore failed: " + restored.error());
    }
    std::cout << "velmora-server: restored " << command.backup_folder.string() << "\n";
    return 0;
}

// The assistant's model from the settings; none without a base URL. A key file that cannot be
// read stops the start, naming the file (never its content).
velmora::Result<functions::AiAssistSettings, std::string> assistant_settings(const app::ServeSettings& settings) {
    functions::AiAssistSettings assistant;
    assistant.max_input_chars = settings.ai_max_input_chars;
    assistant.calls_per_window = settings.ai_calls_per_window;
    assistant.window = std::chrono::seconds(settings.ai_window_seconds);
    // By default half the pool, but at least one: a pool of 8 allows 4 calls, a pool of 1 allows
    // 1.
    assistant.max_concurrent = settings.ai_max_concurrent.value_or(std::max<std::size_t>(1, settings.pool_size / 2));
    // Keeps at least one place in the pool free for other requests while the assistant waits on
    // its model: asking for 8 with a pool of 8 gives 7. A pool of one cannot spare any, so it is
    // left as it is.
    if (assistant.max_concurrent >= settings.pool_size && settings.pool_size > 1) assistant.max_concurrent = settings.pool_size - 1;
    // The limits are filled in but the model stays unset, and the discovery document then reports
    // the assistant as off.
    if (!settings.ai_base_url || settings.ai_base_url->empty()) return assistant;
    if (auto usable = velmora::server::assist::check_base_url(*settings.ai_base_url); !usable) return velmora::fail(usable.error());
    if (settings.ai_model.empty()) return velmora::fail(std::string("--ai-model (VELMORA_AI_MODEL) is needed with --ai-base-url"));
    velmora::server::assist::ModelSettings model;
    model.base_url = *settings.ai_base_url;
    model.model = settings.ai_model;
    model.timeout = std::chrono::seconds(settings.ai_timeout_seconds);
    // The key file wins over a key given directly when both are set.
    if (settings.ai_api_key_file) {
        std::ifstream file(*settings.ai_api_key_file);
        std::string key;
        // Only the first line is used. An empty file fails here just like a missing one.
        if (!file || !std::getline(file, key)) {
            return velmora::fail("cannot read the assistant's key file " + settings.ai_api_key_file->string());
        }
        while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
        // By now a carriage return or spaces at the end of the line are gone; they would otherwise
        // become part of the key.
        model.api_key = key;
    } else if (settings.ai_api_key) {
        model.api_key = *settings.ai_api_key;
    }
    assistant.model = model;
    return assistant;
}

// The marketplace's payment settings. Buyers and sellers come back from payment pages to the
// app's own address.
functions::PaymentSettings payments_of(const app::ServeSettings& settings, const std::string& public_url,
                                       const std::string& jwt_secret) {
    functions::PaymentSettings payments;
    payments.mode = settings.payments_mode;
    payments.secret_key = settings.payments_secret_key;
    payments.webhook_secret = settings.payments_webhook_secret;
    payments.api_url = settings.payments_api_url;
    payments.server_url = public_url;
    // Falls back to the server's public address when no separate client address is set. Trailing
    // slashes are then removed, so paths can be appended.
    payments.return_url = settings.hosted_client_url.empty() ? public_url : settings.hosted_client_url;
    while (!payments.return_url.empty() && payments.return_url.back() == '/') payments.return_url.pop_back();
    // The same secret that signs the session tokens, so replacing it affects both.
    payments.token_secret = jwt_secret;
    // Half the pool, rounded down but never zero: 9 gives 4, and 1 gives 1. Payment calls
    // therefore cannot take up every connection of a larger pool.
    payments.max_concurrent_calls = std::max<std::size_t>(1, settings.pool_size / 2);
    return payments;
}

// The database learns the mode at each start, so it refuses paid listings and checkouts with
// payments off, and the operator reads in the log which mode runs.
velmora::Result<void, std::string> record_payments_mode(Database& database, app::PaymentsMode mode) {
    // A failed statement is handed out of the lambda as the transaction's result, and its message
    // ends up in the error below.
    auto done = database.transaction([&](Transaction& tx) -> velmora::Result<void, DbError> {
        auto set = tx.exec("SELECT app_private.market_set_payments_mode($1)", {std::string(app::payments_mode_name(mode))});
        if (!set) return velmora::fail(set.error());
        return {};
    });
    if (!done) return velmora::fail("recording the payment mode failed: " + done.error().message);
    switch (mode) {
        case app::PaymentsMode::Off:
            std::cerr << "velmora-server: payments are off (no payment provider is configured): free listings only\n";
            break;
        case app::PaymentsMode::Test:
            std::cerr << "velmora-server: payments in TEST MODE: local test checkout, no money moves; never use this for real buyers\n";
            break;
        case app::PaymentsMode::Live: std::cerr << "velmora-server: payments are live through the configured provider\n"; break;
    }
    return {};
}

// Builds the whole server from local objects, listens, and blocks until a signal arrives. Later
// objects use earlier ones, and locals are destroyed in reverse order, so the order of
// declarations matters: the database access comes before the pools, and the pools before the
// services. Any failure before io.run returns exit code 1.
int serve(const app::ServeSettings& settings) {
    if (auto ready = prepare_data_dir(settings.data_dir); !ready) return complain(ready.error());
    // Checked before the database is started, so that a bad assistant setting fails quickly and
    // changes nothing there.
    auto assistant = assistant_settings(settings);
    if (!assistant) return complain(assistant.error());
    std::string jwt_secret;
    // A secret given as a setting is used as it is and not written to the data directory; only
    // without one is the file read or created.
    if (settings.jwt_secret) {
        jwt_secret = *settings.jwt_secret;
    } else {
        auto secret = app::load_or_create_secret(settings.data_dir / "jwt-secret");
        if (!secret) return complain(secret.error());
        jwt_secret = *secret;
    }
    auto access = open_database(settings);
    if (!access) return complain(access.error());

    // REST, storage, the functions and the marketplace share this pool. The smaller owner pool
    // below serves accounts, the declared jobs and start-up work.
    PgPool api_pool(access->api_conninfo, settings.pool_size);
    PgPool owner_pool(access->owner_conninfo, 4);
    // Comes before any service is built with the secret, so a mismatch stops the start before a
    // token is issued or checked.
    if (auto same = auth::check_signing_secret(owner_pool, jwt_secret); !same) return complain(same.error());
    rest::RestService rest_service(api_pool, {jwt_secret, settings.publishable_key, "public"});
    // Must follow open_database, because the tables are read as the migrations left them.
    if (auto loaded = rest_service.reload_schema(); !loaded) {
        return complain("reading the schema failed: " + loaded.error().message);
    }

    const std::string listen_url = "http://" + settings.listen_address + ":" + std::to_string(settings.port);
    const std::string public_url = settings.public_url.value_or(listen_url);
    mail::MailSettings mail_settings;
    // The same directory is passed to the routes below, so the pages under /_mail show what the
    // mailer writes here.
    mail_settings.outbox_directory = settings.data_dir / "outbox";
    // A variable set to nothing counts as unset, which leaves SMTP unconfigured.
    if (auto smtp = environment("VELMORA_SMTP_URL"); smtp && !smtp->empty()) {
        mail_settings.smtp = mail::SmtpSettings{*smtp, environment("VELMORA_SMTP_USERNAME").value_or(""),
                                                environment("VELMORA_SMTP_PASSWORD").value_or("")};
    }
    if (auto from = environment("VELMORA_MAIL_FROM"); from && !from->empty()) mail_settings.from_address = *from;
    auto mailer = mail::make_mailer(mail_settings);

    auth::AuthSettings auth_settings;
    auth_settings.jwt_secret = jwt_secret;
    auth_settings.public_url = public_url;
    auth_settings.hosted_client_url = settings.hosted_client_url;
    auth_settings.site_url = settings.site_url;
    auth_settings.development_url = settings.development_url;
    // Applied after the fields above, so it works on top of the values that came from the
    // command's settings.
    auth::apply_auth_environment(auth_settings);
    auth::AuthService auth_service(owner_pool, *mailer, auth_settings);

    // The change feed checks each change under the subscriber's role, on its own small pool.
    PgPool realtime_pool(access->api_conninfo, 4);
    realtime::RealtimeService realtime_service(realtime_pool, {jwt_secret, settings.publishable_key, {}});
    // The array starts zeroed and gethostname is offered one byte less than its size, so even a
    // name that is cut short ends with a null.
    char host_name[256] = {};
    gethostname(host_name, sizeof host_name - 1);
    // The callback refers to realtime_service, which must therefore be declared before this
    // object. The slot name is derived from the kind of database, the host and the absolute data
    // directory, so a relative path is first tied to the working directory.
    realtime::ChangeCapture change_capture(
        access->owner_conninfo, [&](const std::vector<realtime::RowChange>& changes) { realtime_service.deliver(changes); },
        realtime::realtime_slot_name(settings.database_url.has_value(), host_name, fs::absolute(settings.data_dir).string()));
    // A feed that cannot start is logged and does not stop the server; requests are still served
    // without it.
    if (auto capturing = change_capture.start(); !capturing) {
        std::cerr << "velmora-server: the realtime change feed is off for now: " << capturing.error() << "; retrying\n";
    } else {
        std::cerr << "velmora-server: the realtime change feed is on\n";
    }

    // The list starts with the jobs the database declares, and the mail and file jobs are added in
    // code below.
    auto declared_jobs = jobs::declared_jobs(owner_pool);
    if (!declared_jobs) return complain("reading the scheduled jobs failed: " + declared_jobs.error().message);
    declared_jobs->push_back(
        jobs::outgoing_mail_job(*mailer, settings.hosted_client_url.empty() ? public_url : settings.hosted_client_url));
    // Uploads, both file jobs and account deletion all use this one root. Giving one of them
    // another path would make it work on different files.
    const auto storage_root = settings.storage_dir.value_or(settings.data_dir / "storage");
    declared_jobs->push_back(jobs::released_files_job(storage::BlobStore(storage_root)));
    auto job_setting = [](const std::string& name) { return environment(name.c_str()); };
    // An unusable grace period stops the start, so the job that handles orphaned files never runs
    // with a guessed value.
    auto orphan_grace = jobs::orphaned_file_grace(job_setting);
    if (!orphan_grace) return complain(orphan_grace.error());
    declared_jobs->push_back(jobs::orphaned_files_job(storage::BlobStore(storage_root), *orphan_grace));
    // Runs after the last job has been added, so the settings can reach the ones built here as
    // well as those from the database.
    if (auto applied = jobs::apply_interval_settings(*declared_jobs, job_setting); !applied) return complain(applied.error());
    std::cerr << "velmora-server: scheduled jobs: " << jobs::describe(*declared_jobs) << "\n";
    // The list is moved away, so it has to be described in the log before this line and not used
    // after it.
    jobs::JobRunner job_runner(access->owner_conninfo, std::move(*declared_jobs));

    storage::StorageSettings storage_settings{jwt_secret, settings.publishable_key, storage_root};
    // An upload may arrive under either limit, so the store accepts the larger: with 10 MB for
    // bodies and 50 MB for uploads it is 50 MB.
    storage_settings.max_object_bytes = std::max(settings.max_body_bytes, settings.max_upload_bytes);
    storage::StorageService storage_service(api_pool, storage_settings);
    if (auto prepared = storage_service.prepare(); !prepared) return complain(prepared.error());
    functions::FunctionHost function_host(api_pool, {jwt_secret, settings.publishable_key});
    functions::add_test_functions(function_host);
    // Shared, because both the content processor and the discovery callback below keep using it.
    std::shared_ptr<translate::Translator> translator = translate::make_configured_translator();
    // Held in a local so that it lives until serve returns.
    auto content_processor = functions::add_on_content(function_host, api_pool, translator);
    functions::add_ai_assist(function_host, *assistant);

    auto payment_settings = payments_of(settings, public_url, jwt_secret);
    // The database has to know the mode before the marketplace takes its first request.
    if (auto recorded = record_payments_mode(owner_pool, settings.payments_mode); !recorded) return complain(recorded.error());
    functions::Marketplace marketplace(api_pool, payment_settings);
    functions::add_marketplace_function(function_host, marketplace);
    functions::add_invite_staff(function_host, *mailer,
                                settings.hosted_client_url.empty() ? public_url : settings.hosted_client_url);
    functions::add_delete_account(function_host, storage::BlobStore(storage_root));

    // The empty braces are the translation languages, which are filled in when the discovery
    // callback runs.
    app::DiscoveryFacts discovery{public_url,
                                  settings.hosted_client_url.empty() ? public_url : settings.hosted_client_url,
                                  settings.site_url.empty() ? public_url : settings.site_url,
                                  settings.publishable_key,
                                  VELMORA_VERSION,
                                  assistant->model.has_value(),
                                  {},
                                  app::payments_mode_name(settings.payments_mode)};
    // Holds pointers and lambdas that refer to locals of this function, so it can be used only
    // while serve is running. The joins at the end make sure no worker is still using it.
    app::Routes routes{rest_service, auth_service, mail_settings.outbox_directory, settings.client_dir, settings.site_dir,
                       &storage_service, &function_host,
                       [&change_capture] { return std::string(realtime::feed_state_name(change_capture.state())); },
                       &marketplace,
                       [discovery, translator]() mutable {
                           // Asked at call time, so the answer reflects the translator's state at
                           // that moment. The lambda is mutable because it writes into its own
                           // copy of the facts.
                           discovery.translation_languages = translate::translated_languages(*translator);
                           return app::discovery_document(discovery);
                       }};
    boost::asio::io_context io;
    HttpLimits limits;
    limits.max_body_bytes = settings.max_body_bytes;
    limits.max_upload_bytes = settings.max_upload_bytes;
    // Uploads are spooled to the folder the storage service names, which is why that service is
    // prepared first.
    limits.upload_spool_dir = storage_service.upload_spool_dir();
    limits.trusted_proxies = settings.trusted_proxies;
    // The size of the API pool is passed here too, so changing that setting affects both the
    // server and its database connections.
    HttpServer http(io, [&routes](const HttpRequest& request) { return app::route(routes, request); }, limits,
                    settings.pool_size);
    // Set before listening, so that no early WebSocket request finds the handler missing. The
    // connection is moved to the realtime service, which owns it from then on.
    http.set_upgrade_handler([&realtime_service](boost::beast::tcp_stream stream,
                                                 boost::beast::http::request<boost::beast::http::string_body> request) {
        realtime_service.accept(std::move(stream), std::move(request));
    });
    // Everything a request can reach exists by now. A port that is already taken ends the start
    // here, before any job has run.
    auto port = http.listen(settings.listen_address, settings.port);
    if (!port) return complain(port.error());

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        // An error means that the wait was cancelled, not that a signal came.
        if (ec) return;
        std::cerr << "velmora-server: stopping\n";
        // Both stops only begin the shutdown, from inside io.run. The waiting for threads happens
        // after it returns, because joining here would block the loop.
        realtime_service.stop();
        http.stop();
    });
    // Printed only once the port is open, so a script can wait for this line. The flush matters
    // when stdout is a pipe, where the text would otherwise stay in the buffer.
    std::cout << "velmora-server: listening on " << listen_url << "\n"
              << "velmora-server: publishable key " << settings.publishable_key << "\n"
              << "velmora-server: outbox " << public_url << "/_mail\n"
              << std::flush;
    // Jobs begin only after listening has succeeded, so a failed start leaves no job half done.
    job_runner.start();
    // Blocks this thread until the signal handler has stopped the services and no work is left.
    io.run();
    job_runner.stop();  // lets a running batch commit or roll back
    // Capture delivers changes into the realtime service, so it is stopped before that service's
    // workers are joined.
    change_capture.stop();
    realtime_service.join_workers();
    http.join_workers();
    std::cerr << "velmora-server: stopped\n";
    return 0;  // the cluster stops when `access` goes out of scope
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Receives the environment lookup as a function, so the parser can consult variables besides
    // the arguments.
    auto command = app::parse_command_line(arguments, environment);
    if (!command) {
        std::cerr << "velmora-server: " << command.error() << "\n" << app::kUsage;
        // Exit code 2 marks a wrong command line; a command that fails while running returns 1.
        return 2;
    }
    // Each case returns the command's own exit code, so the return after the switch is reached
    // only by a kind without a case.
    switch (command->kind) {
        case app::Command::Kind::Help: std::cout << app::kUsage; return 0;
        case app::Command::Kind::CreateUser: return create_user(*command);
        case app::Command::Kind::GrantModerator: return set_moderator(*command, true);
        case app::Command::Kind::RevokeModerator: return set_moderator(*command, false);
        case app::Command::Kind::Backup: return backup(*command);
        case app::Command::Kind::Restore: return restore(*command);
        case app::Command::Kind::Serve: return serve(command->settings);
    }
    return 0;
}
