/*
 * Turns a request naming one item into stored translations, either at once on the request's thread
 * or later on a worker thread. Both routes meet in a single-flight step that runs the translator,
 * writes through the kind's store function as the service role and hands back the stored column.
 * Queued items go on to have their readers' mail queued once their languages are done. Reading and
 * announcing run as the caller, while registry lookups, stores and mail run as the service role.
 * The queue with its stop flag and the table of runs with its finished results have a mutex each,
 * and neither is held during translation or database work.
 */
#include "functions/on_content.hpp"

#include <condition_variable>
#include <deque>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "rest/sql_builder.hpp"

namespace velmora::server::functions {
namespace {

const std::regex kUuid("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
// Accepts a lowercase letter, one to forty more letters and a final "Id", so "postId" passes while
// "id" and "post_id" do not. This only checks the shape; whether such a kind exists is decided by
// the registry lookup.
const std::regex kItemKey("^[a-z][A-Za-z]{1,40}Id$");
constexpr std::size_t kQueueLimit = 256;

// These names are joined into SQL text, because a function name cannot be a bound parameter. They
// come from the registry through regproc and not from the request, and that must stay so.
struct Kind {
    std::string source;  // qualified function names, as the catalogue prints them
    std::string store;
    std::string announce;  // empty for kinds that mail nobody when announced
    std::string mail;
};

// A self-contained copy of what was read, so the worker can process it after the request and its
// context are gone. `translations` is the column as it stood at that read and may be older than
// the database.
struct Item {
    Kind kind;
    std::string key;  // body key and id, naming the item for single-flight
    std::string id;
    std::string source_language;
    nlohmann::json texts;
    nlohmann::json translations;
};

// Whether the stored column already holds the language: as a key of its own (a message, a
// post's body) or as a "field:lang" key (a post's title).
bool has_language(const nlohmann::json& stored, const std::string& language) {
    // For "fr", both {"fr": …} and {"title:fr": …} count as held. The colon in the suffix test
    // keeps a key that merely ends in the same letters, such as "xfr", from matching.
    if (!stored.is_object()) return false;
    for (const auto& [key, value] : stored.items()) {
        if (key == language || key.ends_with(":" + language)) return true;
    }
    return false;
}

// The role switch is the first statement of the same transaction, so everything `work` executes
// runs as service_role. If the switch fails, `work` is not called and the error is returned.
Result<void, DbError> as_service(Database& database, const std::function<Result<void, DbError>(Transaction&)>& work) {
    return database.transaction([&](Transaction& tx) -> Result<void, DbError> {
        auto session = rest::session_statement("service_role", R"({"role":"service_role"})", "POST",
                                               "/functions/v1/on-content", "{}");
        if (auto switched = tx.exec(session.sql, session.params); !switched) return fail(switched.error());
        return work(tx);
    });
}

}  // namespace

class ContentProcessor : public std::enable_shared_from_this<ContentProcessor> {
public:
    // The worker starts inside the initializer list and may enter run() before the constructor
    // returns. That works because worker_ is the last member declared, so the mutexes, queue and
    // flag it uses already exist; keep it last.
    ContentProcessor(Database& database, std::shared_ptr<translate::Translator> translator)
        : database_(database), translator_(std::move(translator)), worker_([this] { run(); }) {}

    // Joining waits for the item being processed, including its remaining languages and its mail.
    // Items still queued are dropped, because run() tests the stop flag before it looks at the
    // queue. The flag is set under the mutex so that the worker cannot miss the wake-up between
    // its test and its wait.
    ~ContentProcessor() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    FunctionReply handle(FunctionContext& context) {
        if (!context.caller()) return FunctionReply::refuse(401, "Sign in to continue.");
        const auto& body = context.body();
        if (!body.is_object()) return FunctionReply::refuse(400, "The body must be a JSON object.");
        std::string item_key;
        bool translate_now = false;
        // Strict parsing: one item key, an optional boolean `translate`, and nothing else.
        // {"postId": …, "messageId": …} is refused as two items, and all of this happens before
        // the database is touched.
        for (const auto& [key, value] : body.items()) {
            if (key == "translate") {
                if (!value.is_boolean()) return FunctionReply::refuse(400, "translate must be true or false.");
                translate_now = value.get<bool>();
            } else if (std::regex_match(key, kItemKey)) {
                if (!item_key.empty()) return FunctionReply::refuse(400, "Name exactly one item.");
                item_key = key;
            } else {
                return FunctionReply::refuse(400, "Unknown field \"" + key + "\".");
            }
        }
        if (item_key.empty()) return FunctionReply::refuse(400, "Name exactly one item.");
        const auto& id_value = body[item_key];
        if (!id_value.is_string() || !std::regex_match(id_value.get<std::string>(), kUuid)) {
            return FunctionReply::refuse(400, item_key + " must be a UUID.");
        }
        const std::string id = id_value.get<std::string>();

        auto kind = find_kind(item_key);
        // The outer optional is empty when the registry could not be read, which is a server
        // error. The inner one is empty when the key has no row, which is the caller's 404.
        if (!kind) return FunctionReply::refuse(500, "The function failed. Please try again.");
        if (!*kind) return FunctionReply::refuse(404, "Not found.");
        nlohmann::json source;
        std::string language = "en";
        if (!read_source(context, **kind, id, source, &language)) {
            return FunctionReply::refuse(500, "The function failed. Please try again.");
        }
        // An item that does not exist and one the caller may not read both leave `source` null, so
        // both give the same 404 and the answer does not reveal which it was. Text that fails to
        // parse as JSON ends here too.
        if (!source.is_object()) return FunctionReply::refuse(404, "Not found.");
        Item item = make_item(**kind, item_key, id, source);

        if (!translate_now) {
            // Kinds without an announce function use this list from the source. For the others it
            // is replaced below by the languages the announcement returns.
            std::vector<std::string> languages = strings_of(source.value("reader_languages", nlohmann::json()));
            if (!item.kind.announce.empty()) {
                // Kinds that mail their readers are announced once, by someone allowed to.
                std::optional<nlohmann::json> announced;
                // Runs as the caller, so the database decides who may announce. SQLSTATE 42501 is
                // PostgreSQL's insufficient privilege and becomes a 403; other errors are logged
                // and become a 500.
                auto recorded = context.as_caller([&](Transaction& tx) -> Result<void, DbError> {
                    auto row = tx.exec("SELECT " + item.kind.announce + "($1::uuid)::text", {id});
                    if (!row) return fail(row.error());
                    if (!row->rows.empty() && row->rows[0][0]) announced = nlohmann::json::parse(*row->rows[0][0], nullptr, false);
                    return {};
                });
                if (!recorded) {
                    if (recorded.error().sqlstate == "42501") return FunctionReply::refuse(403, "You don't have permission to do that.");
                    std::cerr << "velmora-server: on-content could not announce " << item_key << " (SQLSTATE "
                              << recorded.error().sqlstate << ")\n";
                    return FunctionReply::refuse(500, "The function failed. Please try again.");
                }
                // Returning before enqueue is what keeps a repeated announcement from translating
                // and mailing the item a second time.
                if (!announced || !announced->is_object()) return FunctionReply::ok();  // announced before
                // If "languages" is absent, operator[] yields null and strings_of makes that an
                // empty list. The item is still queued, since its mail does not depend on having
                // languages.
                languages = strings_of((*announced)["languages"]);
            }
            // `item` is moved from here and must not be used afterwards. announce_also works from
            // `**kind` and `source`, which are separate copies.
            enqueue(std::move(item), std::move(languages));
            announce_also(context, **kind, item_key, source);
            return FunctionReply::ok();
        }
        // The caller waits for this translation. If it fails, the reply is still ok and carries
        // the translations already stored, so a client has to look for its language in the result.
        return FunctionReply::ok({{"translations", translate_once(item, language)}});
    }

private:
    // Reads an item through its kind's source as the caller (and, when asked, the caller's
    // language). A row the caller may not read leaves `source` null.
    bool read_source(FunctionContext& context, const Kind& kind, const std::string& id, nlohmann::json& source,
                     std::string* language) {
        // Both queries share one transaction under the caller's identity, which is what auth.uid()
        // depends on. `language` keeps its incoming value when the profile row or its preference
        // is missing, so handle() falls back to "en".
        auto read = context.as_caller([&](Transaction& tx) -> Result<void, DbError> {
            auto row = tx.exec("SELECT " + kind.source + "($1::uuid)::text", {id});
            if (!row) return fail(row.error());
            if (!row->rows.empty() && row->rows[0][0]) source = nlohmann::json::parse(*row->rows[0][0], nullptr, false);
            if (!language) return {};
            auto profile = tx.exec("SELECT preferred_language FROM public.profiles WHERE id = auth.uid()");
            if (!profile) return fail(profile.error());
            if (!profile->rows.empty() && profile->rows[0][0]) *language = *profile->rows[0][0];
            return {};
        });
        if (!read) std::cerr << "velmora-server: on-content could not read " << id << ": " << read.error().message << "\n";
        return static_cast<bool>(read);
    }

    static Item make_item(const Kind& kind, const std::string& key, const std::string& id, const nlohmann::json& source) {
        // The key includes the kind, as in "postId:<uuid>", so equal ids of different kinds do not
        // share a run. Missing or wrongly typed parts keep these defaults, which lets later code
        // iterate `texts` without checking its type.
        Item item{kind, key + ":" + id, id, "en", nlohmann::json::object(), nlohmann::json::object()};
        if (source.contains("source_language") && source["source_language"].is_string()) {
            item.source_language = source["source_language"].get<std::string>();
        }
        if (source.contains("texts") && source["texts"].is_object()) item.texts = source["texts"];
        if (source.contains("translations") && source["translations"].is_object()) item.translations = source["translations"];
        return item;
    }

    static std::vector<std::string> strings_of(const nlohmann::json& list) {
        std::vector<std::string> strings;
        if (!list.is_array()) return strings;
        for (const auto& value : list) {
            if (value.is_string()) strings.push_back(value.get<std::string>());
        }
        return strings;
    }

    // Items of the same kind that the announced one brought about and that nobody else announces
    // (a message's quiet-hours auto-replies): each is read as the caller and translated ahead into
    // its own readers' languages. One level only; what they name in turn is not followed.
    void announce_also(FunctionContext& context, const Kind& kind, const std::string& item_key,
                       const nlohmann::json& source) {
        // These ids come from the source's JSON, so each is checked before use. A bad or
        // unreadable one is skipped without affecting the others or the reply. Passing nullptr to
        // read_source leaves out the profile query, since no reader's preference is needed.
        for (const auto& id : strings_of(source.value("also", nlohmann::json()))) {
            if (!std::regex_match(id, kUuid)) continue;
            nlohmann::json related;
            if (!read_source(context, kind, id, related, nullptr) || !related.is_object()) continue;
            enqueue(make_item(kind, item_key, id, related), strings_of(related.value("reader_languages", nlohmann::json())));
        }
    }

    // The kind's functions, none for an unknown key, or an error when the registry is unreadable.
    std::optional<std::optional<Kind>> find_kind(const std::string& key) {
        std::optional<Kind> kind;
        auto looked = as_service(database_, [&](Transaction& tx) -> Result<void, DbError> {
            auto row = tx.exec(
                "SELECT source::oid::regproc::text, store::oid::regproc::text, announce::oid::regproc::text, "
                "mail::oid::regproc::text FROM app_private.content_kinds WHERE body_key = $1",
                {key});
            if (!row) return fail(row.error());
            if (!row->rows.empty()) {
                const auto& r = row->rows[0];
                // A NULL function becomes an empty string, which is how the announce and mail
                // steps recognise that a kind has none.
                kind = Kind{r[0].value_or(""), r[1].value_or(""), r[2].value_or(""), r[3].value_or("")};
            }
            return {};
        });
        if (!looked) {
            std::cerr << "velmora-server: on-content cannot read its registry: " << looked.error().message << "\n";
            return std::nullopt;
        }
        return kind;
    }

    // Translates the item into the language unless it is stored already; concurrent requests for
    // the same item and language share one run. Answers the whole stored column.
    nlohmann::json translate_once(const Item& item, const std::string& language) {
        // Nothing to do when the target is the language the item was written in, when it is
        // already held, or when there is no text. None of these takes the lock or reaches the
        // translator.
        if (language == item.source_language || has_language(item.translations, language) || item.texts.empty()) {
            return item.translations;
        }
        const std::string flight = item.key + "@" + language;
        std::shared_future<nlohmann::json> pending;
        std::promise<nlohmann::json> mine;
        bool leader = false;
        {
            // The lookup in done_, the lookup in flights_ and the insertion must happen under one
            // lock. Otherwise two requests for "postId:<uuid>@fr" could both find nothing and both
            // become leader.
            std::lock_guard lock(flights_mutex_);
            if (auto done = done_.find(flight); done != done_.end()) return done->second;
            auto found = flights_.find(flight);
            if (found != flights_.end()) {
                pending = found->second;
            } else {
                pending = mine.get_future().share();
                flights_.emplace(flight, pending);
                leader = true;
            }
        }
        if (!leader) return pending.get();
        nlohmann::json result = item.translations;
        // Followers are blocked on the promise, so an exception here must not skip set_value. It
        // is logged, and everybody gets the translations the leader started with.
        try {
            result = translate_and_store(item, language);
        } catch (const std::exception& error) {
            std::cerr << "velmora-server: on-content translation failed: " << error.what() << "\n";
        }
        mine.set_value(result);
        // The flight is erased and the result recorded under the same lock, so no request can find
        // neither and start a second run. Only a result that holds the language is recorded, which
        // leaves a failed one free to be retried by the next request.
        std::lock_guard lock(flights_mutex_);
        flights_.erase(flight);
        // Requests that read the item before this run stored it get the stored column from here.
        if (has_language(result, language)) {
            // A simple memory bound: at 4096 entries the whole map is emptied. Losing entries
            // costs at most a repeated translation, as the stored column remains the lasting
            // record.
            if (done_.size() >= 4096) done_.clear();
            done_[flight] = result;
        }
        return result;
    }

    nlohmann::json translate_and_store(const Item& item, const std::string& language) {
        nlohmann::json fields = nlohmann::json::object();
        for (const auto& [field, text] : item.texts.items()) {
            if (!text.is_string() || text.get<std::string>().empty()) continue;
            auto translated = translator_->translate(text.get<std::string>(), item.source_language, language);
            // A field that could not be translated is left out and the others are still stored.
            // With a title and a body of which only the body succeeds, the store function receives
            // {"fr": {"body": …}}.
            if (translated) fields[field] = *translated;
        }
        if (fields.empty()) return item.translations;  // no translator for the pair, or it failed
        nlohmann::json stored = item.translations;
        auto written = as_service(database_, [&](Transaction& tx) -> Result<void, DbError> {
            auto row = tx.exec("SELECT " + item.kind.store + "($1::uuid, $2::jsonb)::text",
                               {item.id, nlohmann::json{{language, fields}}.dump()});
            if (!row) return fail(row.error());
            // The store function's answer replaces the local copy, so it can include languages
            // written by others since the item was read. With no answer, the earlier translations
            // stand.
            if (!row->rows.empty() && row->rows[0][0]) stored = nlohmann::json::parse(*row->rows[0][0], nullptr, false);
            return {};
        });
        if (!written) {
            std::cerr << "velmora-server: on-content could not store a translation: " << written.error().message << "\n";
            return item.translations;
        }
        return stored.is_object() ? stored : nlohmann::json::object();
    }

    void enqueue(Item item, std::vector<std::string> languages) {
        {
            std::lock_guard lock(mutex_);
            // `item` is moved only inside this branch, so it is still whole for the full-queue
            // path below. There the mail is queued at once on the calling thread, without waiting
            // for translations that will not be made ahead.
            if (queue_.size() < kQueueLimit) {
                queue_.emplace_back(std::move(item), std::move(languages));
                wake_.notify_one();
                return;
            }
        }
        std::cerr << "velmora-server: on-content queue full; " << item.key << " is not translated ahead\n";
        mail_readers(item);
    }

    // Queues the item's mail to its readers, for kinds that have one (after its translations,
    // so each reader gets the title in their language where there is one).
    void mail_readers(const Item& item) {
        if (item.kind.mail.empty()) return;
        auto queued = as_service(database_, [&](Transaction& tx) -> Result<void, DbError> {
            auto row = tx.exec("SELECT " + item.kind.mail + "($1::uuid)", {item.id});
            if (!row) return fail(row.error());
            return {};
        });
        if (!queued) {
            // The scheduled sweep of unmailed announcements queues it later.
            std::cerr << "velmora-server: on-content could not queue the mail of " << item.key << " (SQLSTATE "
                      << queued.error().sqlstate << ")\n";
        }
    }

    void run() {
        for (;;) {
            std::pair<Item, std::vector<std::string>> next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                // The entry is taken out under the lock and processed after it is released, so
                // slow translations do not hold up requests that are adding to the queue.
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            for (const auto& language : next.second) {
                if (translator_->supports(next.first.source_language, language)) {
                    // Each result is carried into the next round. After "fr" is stored, the run
                    // for "de" starts from a column that already has "fr", and returns that column
                    // if "de" fails.
                    next.first.translations = translate_once(next.first, language);
                }
            }
            // Reached even when the language list is empty or translations failed, so readers are
            // mailed either way.
            mail_readers(next.first);
        }
    }

    Database& database_;
    std::shared_ptr<translate::Translator> translator_;
    // Guards flights_ and done_.
    std::mutex flights_mutex_;
    std::map<std::string, std::shared_future<nlohmann::json>> flights_;
    std::map<std::string, nlohmann::json> done_;
    // Guards queue_ and stopping_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Item, std::vector<std::string>>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

std::shared_ptr<ContentProcessor> add_on_content(FunctionHost& host, Database& database,
                                                 std::shared_ptr<translate::Translator> translator) {
    auto processor = std::make_shared<ContentProcessor>(database, std::move(translator));
    // The host's handler holds only a weak reference, so registration does not keep the processor
    // alive. A call that has locked it keeps it alive until handle() returns, and later calls get
    // the 503.
    std::weak_ptr<ContentProcessor> weak = processor;
    host.add("on-content", [weak](FunctionContext& context) {
        auto alive = weak.lock();
        if (!alive) return FunctionReply::refuse(503, "The server is stopping.");
        return alive->handle(context);
    });
    return processor;
}

}  // namespace velmora::server::functions
