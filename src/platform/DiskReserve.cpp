/*
 * Hands out write allowances in grants, to keep a reserve of free space. A writer asks its Budget
 * for available(), writes, and reports the bytes through spent(); once the grant is used up, the
 * next available() has refill() measure the file system and take a new one. Budgets on one file
 * system find each other through the owner's multimap, which mutex_ guards along with the reserve
 * setting.
 */
#include "platform/DiskReserve.h"

#include <algorithm>
#include <sys/statvfs.h>

namespace vantrope {

std::optional<DiskReserve::Space> DiskReserve::measureWithFstatvfs(int fd)
{
    struct statvfs info
    {
    };
    if (::fstatvfs(fd, &info) != 0)
        return std::nullopt;
    // statvfs counts blocks in f_frsize units; f_bsize stands in where that is 0.
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return Space{.free = static_cast<std::uint64_t>(info.f_bavail) * unit,
                 .size = static_cast<std::uint64_t>(info.f_blocks) * unit,
                 .fileSystem = static_cast<std::uint64_t>(info.f_fsid)};
}

DiskReserve::DiskReserve(std::optional<std::uint64_t> reserveMiB, Measure measure)
    : measure_(measure ? std::move(measure) : Measure(&measureWithFstatvfs)),
      reserveMiB_(reserveMiB)
{}

void DiskReserve::setReserveMiB(std::optional<std::uint64_t> reserveMiB)
{
    std::lock_guard lock(mutex_);
    reserveMiB_ = reserveMiB;
}

std::optional<std::uint64_t> DiskReserve::reserveMiB() const
{
    std::lock_guard lock(mutex_);
    return reserveMiB_;
}

std::uint64_t DiskReserve::defaultReserveBytes(std::uint64_t fileSystemSize)
{
    // The 5 % applies below 10 GiB: a 4 GiB file system keeps about 204 MiB, a 100 GiB one 512
    // MiB.
    return std::min(kDefaultMiB * kMiB, fileSystemSize / 20);
}

std::uint64_t DiskReserve::reserveBytes(std::uint64_t fileSystemSize) const
{
    const std::optional<std::uint64_t> mib = reserveMiB();
    if (!mib)
        return defaultReserveBytes(fileSystemSize);
    // Past this the reserve is more than any disk; kept from overflowing.
    return std::min<std::uint64_t>(*mib, UINT64_MAX / kMiB) * kMiB;
}

bool DiskReserve::below(int fd, std::uint64_t& reserve) const
{
    reserve = 0;
    if (reserveMiB() == 0u)
        return false;
    const std::optional<Space> space = measure_(fd);
    if (!space)
        return false;
    reserve = reserveBytes(space->size);
    return space->free < reserve;
}

DiskReserve::Budget::Budget(DiskReserve& reserve, int fd) : owner_(reserve), fd_(fd)
{
    off_ = owner_.reserveMiB() == 0u;
}

DiskReserve::Budget::~Budget()
{
    if (!registered_)
        return;
    // The map holds a bare pointer to this budget, so the entry must go before the object does.
    std::lock_guard lock(owner_.mutex_);
    auto [first, last] = owner_.budgets_.equal_range(fileSystem_);
    for (auto at = first; at != last; ++at) {
        if (at->second == this) {
            owner_.budgets_.erase(at);
            break;
        }
    }
}

std::size_t DiskReserve::Budget::available(std::size_t want)
{
    if (off_)
        return want;
    if (left_ == 0 && !refill())
        return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(want, left_));
}

bool DiskReserve::Budget::refill()
{
    const std::optional<Space> space = owner_.measure_(fd_);
    if (!space) {
        // Nothing to keep the reserve by: written as before the reserve existed.
        off_ = true;
        return true;
    }
    // reserveBytes() locks mutex_ itself, so it has to run before the lock below; std::mutex is
    // not recursive.
    reserveBytes_ = owner_.reserveBytes(space->size);
    std::lock_guard lock(owner_.mutex_);
    if (!registered_) {
        fileSystem_ = space->fileSystem;
        owner_.budgets_.emplace(fileSystem_, this);
        registered_ = true;
    }
    // What the others were granted and have not written is not in this measure yet.
    std::uint64_t promised = 0;
    auto [first, last] = owner_.budgets_.equal_range(fileSystem_);
    for (auto at = first; at != last; ++at) {
        const Budget* other = at->second;
        if (other == this)
            continue;
        const std::uint64_t granted = other->granted_.load(std::memory_order_relaxed);
        const std::uint64_t written = other->written_.load(std::memory_order_relaxed);
        // The counters are unsigned: without the test, a written count above the grant would wrap
        // to a huge promise.
        promised += granted > written ? granted - written : 0;
    }
    const std::uint64_t taken = reserveBytes_ + promised;
    // With 600 MiB free, a 512 MiB reserve and another budget that wrote 24 of its 64 MiB, 552 MiB
    // are taken and 48 MiB are granted.
    const std::uint64_t headroom = space->free > taken ? space->free - taken : 0;
    left_ = std::min(headroom, kMaxGrant);
    // Stored while the lock is held, so the next refill() on this file system counts this grant.
    granted_.store(left_, std::memory_order_relaxed);
    written_.store(0, std::memory_order_relaxed);
    return left_ > 0;
}

} // namespace vantrope
