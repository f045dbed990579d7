/*
 * Formats a file's progress and redraws it in place on a stream. Each update works out percent,
 * average rate and time left from the bytes so far and the time since the file began, and clear
 * wipes the line before other output. Calls share start_, lastDrawn_ and shown_ without a lock, so
 * the caller must serialise them.
 */
#include "cli/ProgressLine.h"

#include <iterator>

namespace vantrope::cli {

namespace {

constexpr std::chrono::milliseconds kRedrawInterval{100};

} // namespace

std::string humanBytes(double bytes)
{
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    // Stops at the last unit, so larger values stay in TiB; 1536 becomes 1.5 KiB.
    while (bytes >= 1024.0 && unit + 1 < std::size(units)) {
        bytes /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string humanDuration(double seconds)
{
    // Rounding before the split carries over properly: 59.6 seconds gives 60 and prints "1:00",
    // not "0:60".
    const auto total = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

ProgressLine::ProgressLine(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::update(std::size_t index, std::size_t count, const std::string& name,
                          long long bytes, long long size)
{
    if (!enabled_)
        return;
    const Clock::time_point now = Clock::now();
    if (bytes == 0)
        start_ = now;
    const bool last = bytes >= size;
    // The first draw after a clear and the final update skip the interval, so a finished file is
    // shown at 100%.
    if (shown_ && !last && now - lastDrawn_ < kRedrawInterval)
        return;
    lastDrawn_ = now;

    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double percent =
        size > 0 ? 100.0 * static_cast<double>(bytes) / static_cast<double>(size) : 100.0;
    // The update that starts a file has no time elapsed; the rate stays 0, which prints "-" and
    // keeps the time left from dividing by zero.
    const double perSecond = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
    const std::string rate = perSecond > 0 ? humanBytes(perSecond) + "/s" : "-";
    const std::string left =
        perSecond > 0 ? humanDuration(static_cast<double>(size - bytes) / perSecond) + " left" : "";
    // "\033[K" erases what a longer earlier line left on the right.
    std::fprintf(stream_, "\r[%zu/%zu] %s  %s / %s  %3.0f%%  %s  %s\033[K", index + 1, count,
                 name.c_str(), humanBytes(static_cast<double>(bytes)).c_str(),
                 humanBytes(static_cast<double>(size)).c_str(), percent, rate.c_str(),
                 left.c_str());
    std::fflush(stream_);
    shown_ = true;
}

void ProgressLine::clear()
{
    // Nothing is written unless a line is on screen, so the destructor may follow an explicit
    // clear, and a disabled object leaves the stream untouched.
    if (!shown_)
        return;
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    shown_ = false;
}

} // namespace vantrope::cli
