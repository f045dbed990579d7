/*
 * Keeps a margin of free bytes and inodes on a file system, by a one-off check or by handing a
 * writer its bytes in grants; only the one-off check looks at inodes. A Budget answers from its
 * grant under its own lock, and measures again and takes the owner's lock only when that is used
 * up. Budgets on one file system find each other through the owner's map, entered at their first
 * successful measure and left on destruction. A writer calls available(), writes, then reports the
 * count to spent() before asking again.
 */
#include "platform/DiskReserve.h"

#include <algorithm>
#include <sys/statvfs.h>
#include <vector>

namespace vantrope {

std::optional<DiskReserve::Space> DiskReserve::measureWithFstatvfs(int fd)
{
    struct statvfs info
    {
    };
    if (::fstatvfs(fd, &info) != 0)
        return std::nullopt;
    // Block counts are in units of f_frsize; f_bsize stands in where that is reported as zero.
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return Space{.free = static_cast<std::uint64_t>(info.f_bavail) * unit,
                 .size = static_cast<std::uint64_t>(info.f_blocks) * unit,
                 .fileSystem = static_cast<std::uint64_t>(info.f_fsid),
                 .inodes = static_cast<std::uint64_t>(info.f_files),
                 .freeInodes = static_cast<std::uint64_t>(info.f_favail)};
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
    // The two limits meet at 10 GiB: a 4 GiB file system keeps about 205 MiB, a 100 GiB one 512
    // MiB.
    return std::min(kDefaultMiB * kMiB, fileSystemSize / 20);
}

std::uint64_t DiskReserve::reserveInodes(std::uint64_t inodes)
{
    return std::min(kDefaultInodes, inodes / 20);
}

std::uint64_t DiskReserve::reserveBytes(std::uint64_t fileSystemSize) const
{
    const std::optional<std::uint64_t> mib = reserveMiB();
    if (!mib)
        return defaultReserveBytes(fileSystemSize);
    // Past this the reserve is more than any disk; kept from overflowing.
    return std::min<std::uint64_t>(*mib, UINT64_MAX / kMiB) * kMiB;
}

DiskReserve::Shortage DiskReserve::below(int fd, std::uint64_t& reserve, std::uint64_t adding) const
{
    reserve = 0;
    if (reserveMiB() == 0u)
        return Shortage::None;
    const std::optional<Space> space = measure_(fd);
    if (!space)
        return Shortage::None;
    reserve = reserveBytes(space->size);
    // Comparing with adding first keeps the unsigned subtraction from wrapping round.
    if (space->free < adding || space->free - adding < reserve)
        return Shortage::Space;
    if (space->inodes > 0 && space->freeInodes < reserveInodes(space->inodes)) {
        reserve = reserveInodes(space->inodes);
        return Shortage::Inodes;
    }
    return Shortage::None;
}

DiskReserve::Budget::Budget(DiskReserve& reserve, int fd) : owner_(reserve), fd_(fd)
{
    // Settled once per Budget: a reserve set to 0 later leaves it measuring, but against a reserve
    // of 0.
    off_ = owner_.reserveMiB() == 0u;
}

DiskReserve::Budget::~Budget()
{
    if (!registered_)
        return;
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
    if (const std::size_t given = claim(want))
        return given;
    if (!refill())
        return 0;
    return off_ ? want : claim(want);
}

void DiskReserve::Budget::spent(std::size_t count)
{
    if (off_)
        return;
    std::lock_guard lock(mutex_);
    claimed_ -= std::min<std::uint64_t>(count, claimed_);
}

std::size_t DiskReserve::Budget::claim(std::size_t want)
{
    std::lock_guard lock(mutex_);
    // What the last claim left unspent is pooled again: with 70 unclaimed and 20 unspent, a want
    // of 50 gets 50 and leaves 40.
    unclaimed_ += claimed_;
    claimed_ = std::min<std::uint64_t>(want, unclaimed_);
    unclaimed_ -= claimed_;
    return static_cast<std::size_t>(claimed_);
}

bool DiskReserve::Budget::refill()
{
    const std::optional<Space> space = owner_.measure_(fd_);
    if (!space) {
        // Nothing to keep the reserve by: written as before the reserve existed.
        off_ = true;
        return true;
    }
    // Called before the lock below, because reserveBytes() takes the same mutex, which is not
    // recursive.
    reserveBytes_ = owner_.reserveBytes(space->size);
    std::lock_guard lock(owner_.mutex_);
    if (!registered_) {
        fileSystem_ = space->fileSystem;
        owner_.budgets_.emplace(fileSystem_, this);
        registered_ = true;
    }
    // One refill at a time (the owner's lock), and every writer of this file system held still,
    // this one too, while its grant is looked at and shrunk; always locked in the map's order.
    std::vector<Budget*> others;
    std::vector<std::unique_lock<std::mutex>> held;
    std::uint64_t inFlight = 0;
    auto [first, last] = owner_.budgets_.equal_range(fileSystem_);
    for (auto at = first; at != last; ++at) {
        held.emplace_back(at->second->mutex_);
        if (at->second == this)
            continue;
        others.push_back(at->second);
        inFlight += at->second->claimed_;
    }
    // Bytes the others have claimed may be written at any moment, so they count as gone already.
    const std::uint64_t taken = reserveBytes_ + inFlight;
    const std::uint64_t headroom = space->free > taken ? space->free - taken : 0;
    // Far from the reserve an even share is more than any grant, and nothing shrinks.
    const std::uint64_t share = headroom / (others.size() + 1);
    std::uint64_t promised = 0;
    for (Budget* other : others) {
        other->unclaimed_ = std::min(other->unclaimed_, share);
        promised += other->unclaimed_;
    }
    // No other holds more than share now, so promised cannot exceed headroom. With 90 MiB of
    // headroom and two others holding 64 and 10, share is 30, they keep 30 and 10, and this one
    // gets 50.
    unclaimed_ = std::min(headroom - promised, kMaxGrant);
    return unclaimed_ > 0;
}

} // namespace vantrope
