#include "transfer/FileReadAhead.h"

#include "platform/Sha256.h"
#include "transfer/LinkFrame.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <utility>

namespace vantrope {

namespace {

// Files of at most one DATA frame are not worth a thread: nothing of them would overlap.
constexpr std::uint64_t kThreadedFrom = kMaxDataPayload + 1;

} // namespace

long long readFilePiece(int fd, std::uint64_t offset, std::size_t length, std::string& buffer,
                        std::size_t skip)
{
    buffer.resize(skip + length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t count =
            ::pread(fd, buffer.data() + skip + got, length - got, static_cast<off_t>(offset + got));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    buffer.resize(skip + got);
    return static_cast<long long>(got);
}

FileReadAhead::FileReadAhead(int fd, std::uint64_t offset, std::uint64_t size, std::size_t headroom,
                             Sha256& hash)
    : fd_(fd), at_(offset), size_(size), headroom_(headroom), hash_(hash),
      threaded_(size > offset && size - offset >= kThreadedFrom)
{
    if (threaded_)
        reader_ = std::thread(&FileReadAhead::reading, this);
}

FileReadAhead::~FileReadAhead()
{
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    changed_.notify_all();
    if (reader_.joinable())
        reader_.join();
}

bool FileReadAhead::next(std::string& buffer)
{
    if (!threaded_)
        return readOne(buffer);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return taken_ < read_ || finished_; });
    if (taken_ == read_) {
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
        return false;
    }
    buffer.swap(slots_[taken_ % kBuffers]);
    ++taken_;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool FileReadAhead::readOne(std::string& buffer)
{
    if (at_ >= size_)
        return false;
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size_ - at_, kMaxDataPayload));
    const long long count = readFilePiece(fd_, at_, want, buffer, headroom_);
    if (count <= 0)
        return false;
    hash_.update(buffer.data() + headroom_, static_cast<std::size_t>(count));
    at_ += static_cast<std::uint64_t>(count);
    return true;
}

void FileReadAhead::reading()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return read_ - taken_ < kBuffers || quitting_; });
        if (quitting_)
            return;
        // The caller takes only pieces before read_: this slot is the reader's alone.
        std::string& slot = slots_[read_ % kBuffers];
        lock.unlock();
        bool more = false;
        try {
            more = readOne(slot);
        } catch (...) {
            failure_ = std::current_exception();
        }
        lock.lock();
        if (!more) {
            finished_ = true;
            changed_.notify_all();
            return;
        }
        ++read_;
        changed_.notify_all();
    }
}

} // namespace vantrope
