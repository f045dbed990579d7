#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace vantrope {

// Free space that receiving always leaves on a file system. Writers measure the free space with
// fstatvfs, write until the headroom measured is used up (or at most kMaxGrant), and measure
// again, so the reserve is kept without a system call per block. Writers into one file system
// at the same time share what was measured: each counts what the others were granted and have
// not written yet. Every member may be called from any thread.
class DiskReserve
{
public:
    static constexpr std::uint64_t kMiB = 1024 * 1024;
    static constexpr std::uint64_t kMaxGrant = 64 * kMiB;
    static constexpr std::uint64_t kDefaultMiB = 512;

    struct Space
    {
        std::uint64_t free = 0; // available to an unprivileged writer
        std::uint64_t size = 0;
        std::uint64_t fileSystem = 0; // tells file systems apart
    };
    // The space of the file system that holds fd; nullopt when it cannot be measured.
    using Measure = std::function<std::optional<Space>(int fd)>;
    static std::optional<Space> measureWithFstatvfs(int fd);

    // reserveMiB: nullopt for the default (kDefaultMiB, or 5 % of the file system's size where
    // that is less); 0 turns the reserve off.
    explicit DiskReserve(std::optional<std::uint64_t> reserveMiB = std::nullopt,
                         Measure measure = {});
    DiskReserve(const DiskReserve&) = delete;
    DiskReserve& operator=(const DiskReserve&) = delete;

    void setReserveMiB(std::optional<std::uint64_t> reserveMiB);
    std::optional<std::uint64_t> reserveMiB() const;
    // The reserve in bytes on a file system of that size.
    std::uint64_t reserveBytes(std::uint64_t fileSystemSize) const;
    static std::uint64_t defaultReserveBytes(std::uint64_t fileSystemSize);

    // Whether the free space of fd's file system is below the reserve; reserve gets the reserve
    // in bytes. A file system that cannot be measured is taken as not below.
    bool below(int fd, std::uint64_t& reserve) const;

    // One file's writes.
    class Budget
    {
    public:
        Budget(DiskReserve& reserve, int fd);
        ~Budget();
        Budget(const Budget&) = delete;
        Budget& operator=(const Budget&) = delete;

        // How many of want bytes may be written now, measuring again when the last measure is
        // used up: 0 once the reserve is reached.
        std::size_t available(std::size_t want);
        // count bytes (at most what available() gave) were written.
        void spent(std::size_t count)
        {
            left_ -= count;
            written_.fetch_add(count, std::memory_order_relaxed);
        }
        // The reserve in bytes, as last measured.
        std::uint64_t reserveBytes() const { return reserveBytes_; }

    private:
        friend class DiskReserve;
        bool refill();

        DiskReserve& owner_;
        int fd_;
        bool off_ = false;
        std::uint64_t left_ = 0;
        std::uint64_t reserveBytes_ = 0;
        std::uint64_t fileSystem_ = 0;
        bool registered_ = false;
        // Granted since the last measure, and written of that; the difference is not yet in
        // what the others measure.
        std::atomic<std::uint64_t> granted_ = 0;
        std::atomic<std::uint64_t> written_ = 0;
    };

private:
    Measure measure_;
    mutable std::mutex mutex_;
    std::optional<std::uint64_t> reserveMiB_;
    std::multimap<std::uint64_t, Budget*> budgets_; // by file system
};

} // namespace vantrope
