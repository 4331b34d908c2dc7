/*
 * Translates between English and Spanish by passing escaped text through chains of Apertium
 * programs. On construction, apertium_stages turns each direction's mode file into argument lists,
 * from which a PipelinePool is made, and a background thread then warms the pools up. A
 * translation picks the pool for its direction, sends the escaped text under a deadline and undoes
 * the escaping in the answer. The pool map is filled before the thread starts and not changed
 * afterwards, so both sides look into it without a lock.
 */
#include <fstream>
#include <map>
#include <iostream>
#include <sstream>
#include <thread>

#include "translate/pipeline_pool.hpp"
#include "translate/translator.hpp"

namespace velmora::server::translate {
namespace {

// These are all ASCII, so no byte of a multi-byte UTF-8 character matches and such characters pass
// through apertium_escape unbroken.
bool is_stream_special(char c) {
    switch (c) {
        case '[': case ']': case '^': case '$': case '/': case '\\': case '@': case '<': case '>': case '{': case '}':
        case '*': case '#': case '+': case '~': case '|':
            return true;
        default:
            return false;
    }
}

// The words of one stage of a mode line: blanks separate them, single or double quotes group.
std::optional<std::vector<std::string>> split_stage(const std::string& stage) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that a quoted empty string '' still counts as an
    // argument.
    bool in_word = false;
    char quote = 0;
    for (const char c : stage) {
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == ';' || c == '&' || c == '<' || c == '>' || c == '`' || c == '(' || c == ')') {
            return std::nullopt;  // more than a plain pipeline
        } else {
            word += c;
            in_word = true;
        }
    }
    // A bar inside quotes ends up here too: apertium_stages cuts at each '|' without looking at
    // quotes, which leaves the quote open, and the mode is refused rather than misread.
    if (quote) return std::nullopt;
    if (in_word) words.push_back(word);
    return words;
}

class Apertium final : public Translator {
public:
    explicit Apertium(ApertiumSettings settings) : settings_(std::move(settings)) {
        for (const auto& [key, mode] : {std::pair{"en>es", "eng-spa"}, std::pair{"es>en", "spa-eng"}}) {
            std::ifstream file(settings_.modes_directory / (std::string(mode) + ".mode"));
            std::stringstream text;
            text << file.rdbuf();
            // A missing or unusable mode file costs just its own direction: no pool is made,
            // supports() answers false for it and translate() returns nothing.
            auto stages = file ? apertium_stages(text.str()) : std::nullopt;
            if (!stages) {
                std::cerr << "velmora-server: Apertium " << mode << " is not installed or not readable; "
                          << key << " is not translated by it\n";
                continue;
            }
            pools_.emplace(key, std::make_unique<PipelinePool>(
                                    PipelinePoolSettings{*stages, settings_.pipelines, settings_.max_waiting}));
        }
        // The programs load their dictionaries on their first request: done now, in the
        // background, so the first class update does not wait for it.
        warm_up_ = std::thread([this] {
            for (auto& [key, pool] : pools_) pool->warm_up(1, apertium_escape("Hello."), settings_.deadline);
        });
    }

    ~Apertium() override {
        // The thread reaches pools_ and settings_ through `this`, so it must end before they are
        // destroyed. Destroying a std::thread that is still joinable would also terminate the
        // process.
        if (warm_up_.joinable()) warm_up_.join();
    }

    bool supports(const std::string& from, const std::string& to) const override {
        return pools_.contains(from + ">" + to);
    }

    std::optional<std::string> translate(const std::string& text, const std::string& from,
                                         const std::string& to) override {
        auto pool = pools_.find(from + ">" + to);
        if (pool == pools_.end()) return std::nullopt;
        auto answer = pool->second->run(apertium_escape(text), std::chrono::steady_clock::now() + settings_.deadline);
        if (!answer) {
            std::cerr << "velmora-server: translation " << from << "→" << to << " failed or timed out (" << text.size()
                      << " characters)\n";
            return std::nullopt;
        }
        auto translated = apertium_unescape(*answer);
        // The analyser may put a blank before the first word that the original did not have.
        if (!text.starts_with(' ') && translated.starts_with(' ')) translated.erase(0, 1);
        return translated;
    }

private:
    ApertiumSettings settings_;
    // Keyed by direction, as in "en>es"; the constructor, supports() and translate() must build
    // the key alike.
    std::map<std::string, std::unique_ptr<PipelinePool>> pools_;
    std::thread warm_up_;
};

}  // namespace

// Makes one argument list per program so that no shell is needed. `a -g $1 'x.bin' | b $2 y`
// becomes {a, -z, -g, -n, x.bin} and {b, -z, y}. A construct it does not know gives nullopt for
// the whole mode, since a chain with a stage missing or altered would give wrong text.
std::optional<std::vector<std::vector<std::string>>> apertium_stages(const std::string& mode_text) {
    std::vector<std::vector<std::string>> stages;
    std::string text = mode_text;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::size_t begin = 0;
    for (;;) {
        const auto bar = text.find('|', begin);
        auto words = split_stage(text.substr(begin, bar == std::string::npos ? std::string::npos : bar - begin));
        // Covers an empty mode text and a bar with nothing before or after it.
        if (!words || words->empty()) return std::nullopt;
        // With -z the program flushes its output at each NUL instead of waiting for the end of
        // input, which lets one running chain answer many requests.
        std::vector<std::string> stage{(*words)[0], "-z"};
        for (std::size_t i = 1; i < words->size(); ++i) {
            const auto& word = (*words)[i];
            if (word == "$1") {
                stage.push_back("-n");  // generation without marks on unknown words
            } else if (word == "$2") {
                continue;  // the tagger's default model
            } else if (word.find('$') != std::string::npos) {
                return std::nullopt;
            } else {
                stage.push_back(word);
            }
        }
        stages.push_back(std::move(stage));
        if (bar == std::string::npos) break;
        begin = bar + 1;
    }
    return stages;
}

// Protects plain text from being read as stream markup: "a/b", a line feed and "c" become `a\/b[`,
// the line feed, `]c[]`. apertium_unescape reverses this, apart from dropped NULs.
std::string apertium_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        // NUL marks the end of a request in NullFlushPipeline, so one inside the text would split
        // it in two.
        if (c == '\0') continue;
        if (c == '\n' || c == '\r') {
            // Line breaks travel as blanks the programs pass through untouched.
            out += '[';
            out += c;
            out += ']';
        } else {
            if (is_stream_special(c)) out += '\\';
            out += c;
        }
    }
    // A closing blank, so the last word is translated now rather than held for more input.
    out += "[]";
    return out;
}

std::string apertium_unescape(const std::string& stream) {
    std::string out;
    out.reserve(stream.size());
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const char c = stream[i];
        // The character after a backslash is copied unseen, so an escaped bracket survives while
        // bare ones are dropped and their contents kept. A lone backslash at the very end is
        // copied as it is.
        if (c == '\\' && i + 1 < stream.size()) {
            out += stream[++i];
        } else if (c != '[' && c != ']') {
            out += c;
        }
    }
    return out;
}

std::unique_ptr<Translator> make_apertium_translator(ApertiumSettings settings) {
    return std::make_unique<Apertium>(std::move(settings));
}

}  // namespace velmora::server::translate
