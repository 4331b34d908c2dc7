/*
 * Replaces personal details in texts with numbered placeholders and puts the originals back into
 * an answer. The Redactor constructor folds the known names and grades and picks a tag that keeps
 * placeholders distinct from the given texts. redact gathers byte spans from the finders and the
 * word lists, merges overlaps and swaps in placeholders, which it records. restore reads that
 * record, so it must run on the same Redactor, after redact. Matching works on folded words, while
 * replacing uses byte offsets into the original text.
 */
#include "assist/redaction.hpp"

#include <algorithm>
#include <cctype>
#include <regex>

namespace velmora::server::assist {
namespace {

// begin and end are byte offsets into the source text, with end one past the last byte.
struct CodePoint {
    char32_t value;
    std::size_t begin;
    std::size_t end;
};

// Decodes UTF-8 leniently: a broken byte stands for itself, so offsets always cover the input.
std::vector<CodePoint> decode(std::string_view text) {
    std::vector<CodePoint> points;
    points.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length. A stray continuation byte or an impossible
        // lead byte counts as one byte.
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text must not be read past it, so its lead byte
        // stands alone.
        if (i + length > text.size()) length = 1;
        // The mask keeps the lead byte's payload bits. For C3 A9 the length is 2 and the mask
        // 0x1F, leaving 3; adding the next six bits gives 0xE9.
        char32_t value = length == 1 ? byte : byte & (0xFF >> (length + 1));
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            value = (value << 6) | (next & 0x3F);
        }
        // Only the lead byte is consumed, so the bytes after it are decoded afresh. The broken
        // byte then acts as the Latin-1 character of the same value.
        if (!valid) {
            length = 1;
            value = byte;
        }
        points.push_back({value, i, i + length});
        i += length;
    }
    return points;
}

// Writes one code point as one to four UTF-8 bytes, the reverse of decode: U+0439 becomes D0 B9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Base letters of U+00C0..U+00FF and U+0100..U+017F ('*' keeps the character as it is).
constexpr std::string_view kLatin1 = "aaaaaaaceeeeiiiidnooooo*ouuuuy*saaaaaaaceeeeiiiidnooooo*ouuuuy*y";
// Indexed by code point minus 0x100, so position matters: adding or dropping a letter shifts the
// folding of the characters after it.
constexpr std::string_view kLatinA =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

bool is_combining_mark(char32_t c) { return c >= 0x300 && c <= 0x36F; }

// Letters and digits of any script make words; ASCII punctuation, Latin-1 symbols, general
// punctuation (curly quotes, dashes) and spaces do not.
bool is_word_char(char32_t c) {
    if (c < 0x80) return std::isalnum(static_cast<int>(c)) != 0;
    // Lone continuation bytes, which decode reports as 0x80 to 0xBF, also land here and separate
    // words.
    if (c <= 0xBF || c == 0xD7 || c == 0xF7) return false;
    if (c >= 0x2000 && c <= 0x206F) return false;
    if (c >= 0x3000 && c <= 0x303F) return false;
    if (c == 0xFEFF) return false;
    return true;
}

// Adds the lower-case, accent-free form of one character. The output may be longer or shorter than
// the input, so offsets into folded text do not fit the original.
void fold_into(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(std::tolower(static_cast<int>(c)));
    } else if (is_combining_mark(c)) {
        // an accent written as its own mark: dropped
    } else if (c >= 0xC0 && c <= 0xFF && kLatin1[c - 0xC0] != '*') {
        // These characters fold to two letters, which the one-letter table cannot hold.
        if (c == 0xC6 || c == 0xE6) out += "ae";
        else if (c == 0xDF) out += "ss";
        else out += kLatin1[c - 0xC0];
    } else if (c >= 0x100 && c <= 0x17F) {
        out += kLatinA[c - 0x100];
    } else if ((c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F)) {
        append_utf8(out, c + 0x20);  // Greek and Cyrillic capitals
    } else if (c >= 0x400 && c <= 0x40F) {
        // The Cyrillic capitals before U+0410 lie 0x50 below their small forms: U+0401 becomes
        // U+0451.
        append_utf8(out, c + 0x50);
    } else {
        append_utf8(out, c);
    }
}

// folded is used for comparing only; begin and end are byte offsets into the original text, which
// the spans need.
struct Token {
    std::string folded;
    std::size_t begin;
    std::size_t end;
};

// Splits text into runs of word characters, so "O'Brien" gives "o" and "brien". Names, grades and
// texts go through this same split, which is what makes their words comparable.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    auto points = decode(text);
    std::size_t i = 0;
    while (i < points.size()) {
        if (!is_word_char(points[i].value) && !is_combining_mark(points[i].value)) {
            ++i;
            continue;
        }
        Token token{"", points[i].begin, points[i].end};
        while (i < points.size() && (is_word_char(points[i].value) || is_combining_mark(points[i].value))) {
            fold_into(token.folded, points[i].value);
            token.end = points[i].end;
            ++i;
        }
        // A run made only of combining marks folds to nothing and would be an empty word.
        if (!token.folded.empty()) tokens.push_back(std::move(token));
    }
    return tokens;
}

// A half-open byte range of the original text; kind selects the placeholder's label and the
// counter.
struct Span {
    std::size_t begin;
    std::size_t end;
    std::string kind;
};

bool email_local(char c) { return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("._%+-").find(c) != std::string_view::npos; }
bool email_domain(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

void find_emails(std::string_view text, std::vector<Span>& spans) {
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && email_local(text[begin - 1])) --begin;
        std::size_t end = at + 1;
        while (end < text.size() && email_domain(text[end])) ++end;
        while (end > at + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) --end;
        auto domain = text.substr(at + 1, end - at - 1);
        if (begin < at && domain.find('.') != std::string_view::npos) spans.push_back({begin, end, "email"});
    }
}

// Runs of digits with the separators phone numbers use. A run counts as a phone number with 10
// to 15 digits, or as seven digits grouped 3-4; years, scores and counts do not look like that.
void find_phones(std::string_view text, std::vector<Span>& spans) {
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < text.size()) {
        bool starts = is_digit(text[i]) || ((text[i] == '+' || text[i] == '(') && i + 1 < text.size() && is_digit(text[i + 1]));
        // A run glued to a preceding letter or digit is passed over. As the scan moves one
        // character at a time, the digits after it are skipped for the same reason.
        if (!starts || (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) != 0))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        std::size_t last_digit = i;
        // Digit counts per group: "(555) 123-4567" gives 3, 3, 4. A new group opens only after a
        // filled one, so several separators in a row do not add empty groups. A single space joins
        // groups; two in a row end the run.
        std::vector<int> groups{0};
        for (std::size_t k = i; k < text.size(); ++k) {
            char c = text[k];
            if (is_digit(c)) {
                ++groups.back();
                last_digit = k;
            } else if (c == '-' || c == '.' || c == '(' || c == ')' || c == '+' || (c == ' ' && k + 1 < text.size() && text[k + 1] != ' ')) {
                if (groups.back() != 0) groups.push_back(0);
            } else {
                break;
            }
            end = k + 1;
        }
        // Separators after the last digit leave an empty group, which would spoil the tests on the
        // last group. The span itself ends at last_digit, so they stay in the text.
        if (groups.back() == 0) groups.pop_back();
        int digits = 0;
        for (int g : groups) digits += g;
        bool followed_by_word = last_digit + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[last_digit + 1]));
        // With several groups the last needs four digits or more: "10 12 15 18 20" has ten digits
        // but ends in a group of two, so it is no phone number.
        bool phone = !followed_by_word && ((digits >= 10 && digits <= 15 && (groups.size() == 1 || groups.back() >= 4)) ||
                                           (digits == 7 && groups.size() == 2 && groups[0] == 3 && groups[1] == 4));
        std::size_t begin = i;
        if (text[begin] == '(' || text[begin] == '+') {
            // keep the opening sign with the number
        }
        if (phone) spans.push_back({begin, last_digit + 1, "phone"});
        // Goes on after the whole run even when it was rejected, so its tail is not tried as a
        // number of its own.
        i = std::max(end, i + 1);
    }
}

// Matches forms such as 2010-05-14, "May 14th, 2010" and "14 of May 2010", without checking that
// day or month is in range. The pattern is compiled on first use and then shared.
const std::regex& date_pattern() {
    static const std::regex pattern(
        R"((\d{1,4}[/.\-]\d{1,2}[/.\-]\d{1,4})|)"
        R"(((jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*\.?\s+\d{1,2}(st|nd|rd|th)?,?\s+\d{4})|)"
        R"((\d{1,2}(st|nd|rd|th)?\s+(of\s+)?(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*\.?,?\s+\d{4}))",
        std::regex::icase | std::regex::ECMAScript | std::regex::optimize);
    return pattern;
}

// Dates written close to a word that marks a birth date, before or after it.
void find_birth_dates(std::string_view text, const std::vector<Token>& tokens, std::vector<Span>& spans) {
    static const std::unordered_set<std::string> markers{"dob", "born", "birthday", "birthdate", "birth", "b"};
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const auto& word = tokens[t].folded;
        if (!markers.contains(word)) continue;
        // "d.o.b." is three one-letter words; a lone "b" counts only there.
        if (word == "b" && !(t >= 2 && tokens[t - 1].folded == "o" && tokens[t - 2].folded == "d")) continue;
        // The search covers 40 bytes before the marker and 48 after it, cut to the text: a marker
        // at bytes 100 to 104 searches 60 to 152. Match positions are relative to this window, so
        // from is added back. Two markers near one date yield the same span twice, which redact
        // merges.
        std::size_t from = tokens[t].begin > 40 ? tokens[t].begin - 40 : 0;
        std::size_t to = std::min(text.size(), tokens[t].end + 48);
        std::string window(text.substr(from, to - from));
        for (auto it = std::sregex_iterator(window.begin(), window.end(), date_pattern()); it != std::sregex_iterator(); ++it) {
            spans.push_back({from + static_cast<std::size_t>(it->position()),
                             from + static_cast<std::size_t>(it->position() + it->length()), "birth_date"});
        }
    }
}

std::string upper_kind(const std::string& kind) {
    if (kind == "birth_date") return "DOB";
    std::string out;
    for (char c : kind) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The tag search in the constructor walks this list, so a kind that a finder reports must also be
// listed here.
const std::vector<std::string> kKinds{"name", "email", "phone", "birth_date", "grade"};

}  // namespace

std::string fold(std::string_view text) {
    std::string out;
    for (const auto& point : decode(text)) fold_into(out, point.value);
    return out;
}

Redactor::Redactor(const RedactionTerms& terms, const std::vector<std::string_view>& texts) {
    for (const auto& name : terms.names) {
        for (auto& token : tokenize(name)) {
            bool digits_only = std::all_of(token.folded.begin(), token.folded.end(), [](char c) { return c >= '0' && c <= '9'; });
            // Single letters, such as the initial in "Ann B. Lee", and plain numbers would match
            // too much ordinary text. The size is in bytes, so a one-letter word outside ASCII can
            // pass.
            if (token.folded.size() >= 2 && !digits_only) names_.insert(token.folded);
        }
    }
    for (const auto& grade : terms.grades) {
        std::vector<std::string> words;
        for (auto& token : tokenize(grade)) words.push_back(token.folded);
        // An empty word list would match at any position and make the end index in redact wrap
        // below zero.
        if (!words.empty() && std::find(grades_.begin(), grades_.end(), words) == grades_.end()) grades_.push_back(words);
    }
    // A tag that makes every placeholder new to this request's texts.
    std::string everything;
    // Folded, so that "[name_" in any letter case counts as a clash; the line break keeps two
    // texts from forming one across their border.
    for (auto text : texts) everything += fold(text) + "\n";
    for (int attempt = 0;; ++attempt) {
        // The first try has no tag and gives "[NAME_1]". If the texts already contain "[name_",
        // the next try gives "[NAMEX1_1]". A finite text can clash with only so many tags, so the
        // loop ends.
        tag_ = attempt == 0 ? "" : "X" + std::to_string(attempt);
        bool clash = false;
        for (const auto& kind : kKinds) {
            if (everything.find(fold("[" + upper_kind(kind) + tag_ + "_")) != std::string::npos) clash = true;
        }
        if (!clash) break;
    }
}

std::string Redactor::placeholder_for(const std::string& kind, std::string_view original) {
    // The same kind and exact spelling reuse their placeholder. "Ann" and "ANN" get separate ones,
    // so restore can return each spelling as it was written.
    std::string key = kind + '\0' + std::string(original);
    if (auto known = by_original_.find(key); known != by_original_.end()) return known->second;
    // Numbers run per kind: with two names already issued, the next one is "[NAME_3]".
    int number = 0;
    for (const auto& [placeholder, _] : issued_) {
        if (placeholder.starts_with("[" + upper_kind(kind) + tag_ + "_")) ++number;
    }
    std::string placeholder = "[" + upper_kind(kind) + tag_ + "_" + std::to_string(number + 1) + "]";
    by_original_[key] = placeholder;
    issued_.emplace_back(placeholder, std::string(original));
    return placeholder;
}

std::string Redactor::redact(std::string_view text) {
    std::vector<Span> spans;
    auto tokens = tokenize(text);
    find_emails(text, spans);
    find_phones(text, spans);
    find_birth_dates(text, tokens, spans);
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        // Names are matched word by word, so "Ann Lee" becomes two placeholders with the space
        // kept between them.
        if (names_.contains(tokens[t].folded)) spans.push_back({tokens[t].begin, tokens[t].end, "name"});
        for (const auto& grade : grades_) {
            if (t + grade.size() > tokens.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < grade.size() && same; ++k) same = tokens[t + k].folded == grade[k];
            if (!same) continue;
            // A one-word grade such as "3" or "K" counts only beside the word "grade".
            bool short_grade = grade.size() == 1 && grade[0].size() <= 2;
            bool beside_grade = (t > 0 && tokens[t - 1].folded == "grade") ||
                                (t + 1 < tokens.size() && tokens[t + 1].folded == "grade");
            if (short_grade && !beside_grade) continue;
            spans.push_back({tokens[t].begin, tokens[t + grade.size() - 1].end, "grade"});
        }
    }
    // Earliest first, and of two starting together the longer; overlapping spans merge into the first.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
    });
    std::vector<Span> merged;
    for (auto& span : spans) {
        // Spans that only touch stay separate. A merged span keeps the first one's kind and
        // reaches to the furthest end, so no part of either is left in the text.
        if (!merged.empty() && span.begin < merged.back().end) {
            merged.back().end = std::max(merged.back().end, span.end);
            continue;
        }
        merged.push_back(span);
    }
    std::string out;
    std::size_t at = 0;
    for (const auto& span : merged) {
        out.append(text.substr(at, span.begin - at));
        out += placeholder_for(span.kind, text.substr(span.begin, span.end - span.begin));
        // Counts replacements, not distinct values: a name used twice adds two but has one
        // placeholder.
        ++counts_[span.kind];
        at = span.end;
    }
    out.append(text.substr(at));
    return out;
}

// Handles placeholders in the order they were issued. The closing bracket keeps "[NAME_1]" from
// matching inside "[NAME_10]". A placeholder that the answer spells differently stays as it is.
std::string Redactor::restore(std::string_view answer) const {
    std::string out(answer);
    for (const auto& [placeholder, original] : issued_) {
        std::string next;
        std::size_t at = 0;
        for (std::size_t found = out.find(placeholder); found != std::string::npos; found = out.find(placeholder, at)) {
            next.append(out, at, found - at);
            // The original goes into a separate string, so it is not searched again for the same
            // placeholder. Later ones do search it, which is why the tag must not clash with the
            // source texts.
            next += original;
            at = found + placeholder.size();
        }
        next.append(out, at);
        out = std::move(next);
    }
    return out;
}

std::map<std::string, int> Redactor::counts() const { return counts_; }

}  // namespace velmora::server::assist
