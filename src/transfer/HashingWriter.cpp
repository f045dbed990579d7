/*
 * Takes a file's pieces in order and feeds each to a hash and to disk. In the threaded case put()
 * fills a ring of slots, and the two stages each follow with a count of their own. One mutex and
 * one condition variable guard the three counts, which run on from file to file. The per-file
 * pointers, budget and outcome are touched without the lock, which holds because begin(), end()
 * and settle() change them only once both stages have caught up.
 */
#include "transfer/HashingWriter.h"

#include "platform/IncomingFile.h"
#include "platform/Sha256.h"
#include "transfer/LinkFrame.h"

#include <algorithm>
#include <utility>

namespace vantrope {

namespace {

// Files of at most one DATA frame are not worth a hand-over: nothing of them would overlap.
constexpr std::uint64_t kThreadedFrom = kMaxDataPayload + 1;

} // namespace

HashingWriter::~HashingWriter()
{
    settle();
    {
        // Set only after settle(), and under the mutex, so a thread between testing its wait
        // condition and going to sleep cannot miss it.
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    changed_.notify_all();
    if (hasher_.joinable())
        hasher_.join();
    if (writer_.joinable())
        writer_.join();
}

void HashingWriter::begin(IncomingFile& file, Sha256& hash, DiskReserve& reserve,
                          std::uint64_t remaining)
{
    settle();
    file_ = &file;
    hash_ = &hash;
    budget_.emplace(reserve, file.fd());
    outcome_ = {};
    stopped_ = false;
    // A file of 1048576 bytes stays in the caller's thread, one of 1048577 goes to the threads.
    threaded_ = remaining >= kThreadedFrom;
    if (threaded_ && !hasher_.joinable())
        startThreads();
}

void HashingWriter::startThreads()
{
    hasher_ = std::thread(&HashingWriter::hashing, this);
    try {
        writer_ = std::thread(&HashingWriter::writing, this);
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            quitting_ = true;
        }
        changed_.notify_all();
        hasher_.join();
        throw;
    }
}

std::string HashingWriter::put(std::string&& piece)
{
    if (stopped_)
        return std::move(piece);
    if (!threaded_) {
        hash_->update(piece.data(), piece.size());
        write(piece);
        return std::move(piece);
    }
    std::unique_lock lock(mutex_);
    // The slot is free once both stages are past the piece kBuffers before this one.
    changed_.wait(lock, [&] { return handed_ - std::min(hashed_, written_) < kBuffers; });
    std::string done = std::exchange(slots_[handed_ % kBuffers], std::move(piece));
    ++handed_;
    lock.unlock();
    changed_.notify_all();
    return done;
}

HashingWriter::Outcome HashingWriter::end()
{
    if (!file_)
        return {};
    {
        std::unique_lock lock(mutex_);
        awaitIdle(lock);
    }
    // The outcome, the reserve figure and the failure are taken before settle(), which drops the
    // budget and clears the failure.
    Outcome outcome = outcome_;
    outcome.reserveBytes = budget_->reserveBytes();
    std::exception_ptr failure = std::exchange(hashFailure_, nullptr);
    settle();
    if (failure)
        std::rethrow_exception(failure);
    return outcome;
}

void HashingWriter::settle() noexcept
{
    if (!file_)
        return;
    {
        std::unique_lock lock(mutex_);
        awaitIdle(lock);
    }
    budget_.reset();
    file_ = nullptr;
    hash_ = nullptr;
    hashFailure_ = nullptr; // of this file only
}

void HashingWriter::awaitIdle(std::unique_lock<std::mutex>& lock)
{
    changed_.wait(lock, [&] { return hashed_ == handed_ && written_ == handed_; });
}

bool HashingWriter::awaitPiece(std::unique_lock<std::mutex>& lock, const std::uint64_t& done)
{
    changed_.wait(lock, [&] { return done < handed_ || quitting_; });
    // A piece still waiting wins over quitting_, so a stage drains the ring before its thread
    // ends.
    return done < handed_;
}

void HashingWriter::hashing()
{
    std::unique_lock lock(mutex_);
    while (awaitPiece(lock, hashed_)) {
        // The slot stays put until both stages are past it: read it without the lock.
        const std::string& piece = slots_[hashed_ % kBuffers];
        lock.unlock();
        // After a failure pieces are no longer hashed but still counted, otherwise put() and
        // awaitIdle() would wait for ever.
        if (!hashFailure_) {
            try {
                hash_->update(piece.data(), piece.size());
            } catch (...) {
                hashFailure_ = std::current_exception(); // raised again by end()
            }
        }
        lock.lock();
        ++hashed_;
        changed_.notify_all();
    }
}

void HashingWriter::writing()
{
    std::unique_lock lock(mutex_);
    while (awaitPiece(lock, written_)) {
        const std::string& piece = slots_[written_ % kBuffers];
        lock.unlock();
        if (!stopped_)
            write(piece);
        lock.lock();
        ++written_;
        changed_.notify_all();
    }
}

void HashingWriter::write(const std::string& piece)
{
    const char* at = piece.data();
    for (std::size_t left = piece.size(); left > 0;) {
        // Asked again for every step, so a piece can be written in part before the reserve stops
        // it.
        const std::size_t step = budget_->available(left);
        if (step == 0) {
            outcome_.reserveReached = true;
            stopped_ = true;
            return;
        }
        if (!file_->write(at, step, outcome_.writeError)) {
            stopped_ = true;
            return;
        }
        budget_->spent(step);
        at += step;
        left -= step;
    }
}

} // namespace vantrope
