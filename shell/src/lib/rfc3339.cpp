/*
 * Checks a timestamp by walking it once from left to right, without building a date value.
 * validate passes the text to check, which drives a Reader; the order of its reads is the accepted
 * grammar. Date and time ranges are compared only after the whole text has been read, so a
 * malformed text gets its syntax error first.
 */
#include "lib/rfc3339.hpp"

#include <cctype>
#include <string>

namespace velmora::rfc3339 {
namespace {

// A cursor over a borrowed view, so the text must outlive it. A failed read leaves the position
// unchanged.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Reads exactly `digits` decimal digits.
    Result<int> number(std::size_t digits) {
        if (pos_ + digits > text_.size()) return fail(std::string("premature end of input"));
        int value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = text_[pos_ + i];
            // std::isdigit is undefined for negative values, which a plain char may hold, hence
            // the cast.
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                return fail(std::string("input contains invalid characters"));
            }
            value = value * 10 + (c - '0');
        }
        pos_ += digits;
        return value;
    }

    // `accepted` is a set of alternatives, not a sequence: "Tt " consumes one character, which may
    // be any of the three.
    Result<void> literal(std::string_view accepted) {
        if (pos_ >= text_.size()) return fail(std::string("premature end of input"));
        if (accepted.find(text_[pos_]) == std::string_view::npos) {
            return fail(std::string("input contains invalid characters"));
        }
        ++pos_;
        return {};
    }

    bool at_end() const { return pos_ == text_.size(); }
    bool peek_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool peek_digit() const {
        return pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]));
    }
    // Has no bounds check of its own; call it only after a peek has succeeded.
    void skip() { ++pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The month indexes the table and must be 1 to 12; check tests it before calling. February has 29
// days in 2000 but 28 in 1900.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Declares the result in the surrounding scope and may return from the function, so each use in a
// scope needs its own name.
#define VELMORA_TRY_READ(var, expr) \
    auto var = (expr);              \
    if (!var) return fail(var.error());

Result<void> check(std::string_view text) {
    Reader in(text);
    VELMORA_TRY_READ(year, in.number(4));
    VELMORA_TRY_READ(dash1, in.literal("-"));
    VELMORA_TRY_READ(month, in.number(2));
    VELMORA_TRY_READ(dash2, in.literal("-"));
    VELMORA_TRY_READ(day, in.number(2));
    VELMORA_TRY_READ(separator, in.literal("Tt "));
    VELMORA_TRY_READ(hour, in.number(2));
    VELMORA_TRY_READ(colon1, in.literal(":"));
    VELMORA_TRY_READ(minute, in.number(2));
    VELMORA_TRY_READ(colon2, in.literal(":"));
    VELMORA_TRY_READ(second, in.number(2));
    if (in.peek_is('.')) {
        in.skip();
        // A point needs at least one digit after it; the number of digits is not limited and their
        // value is dropped.
        if (!in.peek_digit()) return fail(std::string("input contains invalid characters"));
        while (in.peek_digit()) in.skip();
    }
    if (in.peek_is('Z') || in.peek_is('z')) {
        in.skip();
    } else {
        VELMORA_TRY_READ(sign, in.literal("+-"));
        VELMORA_TRY_READ(offset_hour, in.number(2));
        VELMORA_TRY_READ(colon3, in.literal(":"));
        VELMORA_TRY_READ(offset_minute, in.number(2));
        // The limits apply to the offset whatever its sign: "+23:59" passes and "-24:00" fails.
        if (*offset_hour > 23 || *offset_minute > 59) {
            return fail(std::string("input is out of range"));
        }
    }
    if (!in.at_end()) return fail(std::string("trailing input"));

    // A leap second (60) is allowed, as RFC 3339 allows it.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) ||
        *hour > 23 || *minute > 59 || *second > 60) {
        return fail(std::string("input is out of range"));
    }
    return {};
}

#undef VELMORA_TRY_READ

}  // namespace

Result<void> validate(std::string_view text) {
    return check(text);
}

}  // namespace velmora::rfc3339
