#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace vantrope {

// Free space and free inodes that receiving always leaves on a file system, so that a desktop
// sharing it can still save its files. Writers measure the free space with fstatvfs, write
// until the headroom measured is used up (or at most kMaxGrant), and measure again, so the
// reserve is kept without a system call per block.
//
// Writers into one file system at the same time share what was measured. No writer knows how
// much its file still needs (the wire announces no size), so a grant that one has not started
// to use stays open to the others: near the reserve, a writer that measures again shrinks what
// the others hold unused to an even share of the headroom, and takes what is left. A file that
// fits is thus never refused for space another file was granted and did not need. Every member
// may be called from any thread.
class DiskReserve
{
public:
    static constexpr std::uint64_t kMiB = 1024 * 1024;
    static constexpr std::uint64_t kMaxGrant = 64 * kMiB;
    static constexpr std::uint64_t kDefaultMiB = 512;
    // Inodes kept free: this many, or 5 % of the file system's where that is less.
    static constexpr std::uint64_t kDefaultInodes = 10000;

    struct Space
    {
        std::uint64_t free = 0; // available to an unprivileged writer
        std::uint64_t size = 0;
        std::uint64_t fileSystem = 0; // tells file systems apart
        // 0 where the file system has no fixed count of inodes (btrfs, vfat).
        std::uint64_t inodes = 0;
        std::uint64_t freeInodes = 0; // available to an unprivileged writer
    };
    // The space of the file system that holds fd; nullopt when it cannot be measured.
    using Measure = std::function<std::optional<Space>(int fd)>;
    static std::optional<Space> measureWithFstatvfs(int fd);

    // reserveMiB: nullopt for the default (kDefaultMiB, or 5 % of the file system's size where
    // that is less); 0 turns the reserve off, of inodes too.
    explicit DiskReserve(std::optional<std::uint64_t> reserveMiB = std::nullopt,
                         Measure measure = {});
    DiskReserve(const DiskReserve&) = delete;
    DiskReserve& operator=(const DiskReserve&) = delete;

    void setReserveMiB(std::optional<std::uint64_t> reserveMiB);
    std::optional<std::uint64_t> reserveMiB() const;
    // The reserve in bytes on a file system of that size.
    std::uint64_t reserveBytes(std::uint64_t fileSystemSize) const;
    static std::uint64_t defaultReserveBytes(std::uint64_t fileSystemSize);
    // The inodes kept free on a file system of that many.
    static std::uint64_t reserveInodes(std::uint64_t inodes);

    enum class Shortage {
        None,
        Space,  // the free space is below the reserve
        Inodes, // the free inodes are below their reserve
    };
    // What fd's file system is already short of, or would be once adding more bytes are
    // written; reserve gets that reserve (bytes or inodes). A file system that cannot be
    // measured is taken as short of nothing.
    Shortage below(int fd, std::uint64_t& reserve, std::uint64_t adding = 0) const;

    // One file's writes.
    class Budget
    {
    public:
        Budget(DiskReserve& reserve, int fd);
        ~Budget();
        Budget(const Budget&) = delete;
        Budget& operator=(const Budget&) = delete;

        // How many of want bytes may be written now, measuring again when the grant is used
        // up: 0 once the reserve is reached. What the last call gave and was not spent goes
        // back into the grant.
        std::size_t available(std::size_t want);
        // count bytes (at most what available() gave) were written.
        void spent(std::size_t count);
        // The reserve in bytes, as last measured.
        std::uint64_t reserveBytes() const { return reserveBytes_; }

    private:
        friend class DiskReserve;
        // Takes up to want of the grant for a write.
        std::size_t claim(std::size_t want);
        bool refill();

        DiskReserve& owner_;
        int fd_;
        bool off_ = false;
        std::uint64_t reserveBytes_ = 0;
        std::uint64_t fileSystem_ = 0;
        bool registered_ = false;
        // Both not yet in what a measure sees. The others may shrink unclaimed_, never claimed_.
        std::mutex mutex_;
        std::uint64_t unclaimed_ = 0; // granted, not yet given out by available()
        std::uint64_t claimed_ = 0;   // given out by available() and not yet spent
    };

private:
    Measure measure_;
    mutable std::mutex mutex_; // before any Budget's
    std::optional<std::uint64_t> reserveMiB_;
    std::multimap<std::uint64_t, Budget*> budgets_; // by file system
};

} // namespace vantrope
