#include "ProgressLine.h"

#include <iterator>

namespace vantrope::cli {

namespace {

constexpr std::chrono::milliseconds kRedrawInterval{100};

} // namespace

std::string humanBytes(double bytes)
{
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    while (bytes >= 1024.0 && unit + 1 < std::size(units)) {
        bytes /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

ProgressLine::ProgressLine(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::update(const std::string& name, long long bytes, long long size)
{
    if (!enabled_)
        return;
    const Clock::time_point now = Clock::now();
    if (bytes == 0)
        start_ = now;
    const bool last = bytes >= size;
    if (shown_ && !last && now - lastDrawn_ < kRedrawInterval)
        return;
    lastDrawn_ = now;

    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double percent =
        size > 0 ? 100.0 * static_cast<double>(bytes) / static_cast<double>(size) : 100.0;
    const std::string rate =
        seconds > 0 ? humanBytes(static_cast<double>(bytes) / seconds) + "/s" : "-";
    // "\033[K" erases what a longer earlier line left on the right.
    std::fprintf(stream_, "\r%s  %s / %s  %3.0f%%  %s\033[K", name.c_str(),
                 humanBytes(static_cast<double>(bytes)).c_str(),
                 humanBytes(static_cast<double>(size)).c_str(), percent, rate.c_str());
    std::fflush(stream_);
    shown_ = true;
}

void ProgressLine::clear()
{
    if (!shown_)
        return;
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    shown_ = false;
}

} // namespace vantrope::cli
