/*
 * Turns a date, with optional time and UTC offset, into a system clock time point by moving one
 * position through the text. Small readers advance that position only on success, which lets
 * optional parts be tried in turn. Fields without an offset are read as local time, and a missing
 * time means midnight.
 */
#include "cli/DateArgument.h"

#include <cctype>
#include <cstdint>
#include <ctime>

namespace vantrope::cli {

namespace {

// Reads exactly count digits at pos.
bool digits(const std::string& text, std::size_t& pos, std::size_t count, int& value)
{
    // The length is checked first, so a short text fails before any character is read. On failure
    // pos stays put, but value may already be overwritten.
    if (pos + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[pos + i]);
        if (!std::isdigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool literal(const std::string& text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

std::optional<std::chrono::system_clock::time_point> parseDateArgument(const std::string& text)
{
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, pos, 4, year) || !literal(text, pos, '-') || !digits(text, pos, 2, month) ||
        !literal(text, pos, '-') || !digits(text, pos, 2, day))
        return std::nullopt;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
        ++pos;
        if (!digits(text, pos, 2, hour) || !literal(text, pos, ':') ||
            !digits(text, pos, 2, minute))
            return std::nullopt;
        // Seconds are optional, but once the colon is consumed two digits must follow.
        if (literal(text, pos, ':') && !digits(text, pos, 2, second))
            return std::nullopt;
    }
    std::optional<int> offsetMinutes;
    if (literal(text, pos, 'Z')) {
        offsetMinutes = 0;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos++] == '-' ? -1 : 1;
        int hours = 0, minutes = 0;
        if (!digits(text, pos, 2, hours))
            return std::nullopt;
        const bool colon = literal(text, pos, ':');
        // Accepts "+09", "+0900" and "+09:00"; a colon with nothing after it fails.
        if ((colon || pos < text.size()) && !digits(text, pos, 2, minutes))
            return std::nullopt;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetMinutes = sign * (hours * 60 + minutes);
    }
    // Leftover text is refused here. The day has no upper bound yet, because its limit depends on
    // the month and is tested after normalisation.
    if (pos != text.size() || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;

    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies on that date.
    fields.tm_isdst = -1;
    std::tm normalised = fields;
    const std::time_t seconds = offsetMinutes ? timegm(&normalised) : std::mktime(&normalised);
    // 31 February comes back as a day in March.
    if (normalised.tm_mday != day || normalised.tm_mon != month - 1)
        return std::nullopt;
    using Clock = std::chrono::system_clock;
    // Local time is ahead of UTC for a positive offset, so it is subtracted: 09:00+09:00 gives 540
    // minutes, and taking off 32400 seconds leaves 00:00 UTC.
    const std::int64_t utcSeconds =
        static_cast<std::int64_t>(seconds) - std::int64_t{offsetMinutes.value_or(0)} * 60;
    // The clock's count of nanoseconds ends in 2262: a later date is after every time there is.
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(
                           Clock::time_point::max().time_since_epoch())
                           .count();
    // Clamping comes before the conversion below, which would otherwise overflow the clock's finer
    // count.
    if (utcSeconds >= limit)
        return Clock::time_point::max();
    if (utcSeconds <= -limit)
        return Clock::time_point::min();
    return Clock::time_point(std::chrono::seconds(utcSeconds));
}

} // namespace vantrope::cli
