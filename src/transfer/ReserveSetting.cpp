#include "transfer/ReserveSetting.h"

namespace vantrope {

namespace {

// A petabyte: more than any save folder's disk, and far from overflowing as bytes.
constexpr std::uint64_t kMaxReserveMiB = 1ull << 30;

} // namespace

std::optional<std::uint64_t> readReserveMiB(const std::string& text)
{
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::uint64_t value = std::stoull(text);
    if (value > kMaxReserveMiB)
        return std::nullopt;
    return value;
}

} // namespace vantrope
