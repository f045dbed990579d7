#pragma once

#include "platform/DiskReserve.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vantrope {

class IncomingFile;
class Sha256;

// A received file's content, hashed and written within the disk reserve. For a large file the
// hash and the writes run on two threads of their own, beside each other and beside the
// caller's reading and decrypting of the next frames, through a few buffers that go round (none
// is allocated per frame); a small file is done in the caller's thread, where handing it over
// would cost more than it saves. Every byte is hashed and written in the order it was handed.
//
// One file at a time: begin(), put() for each piece, end(). The threads start with the first
// large file and serve every later one until the writer is destroyed.
class HashingWriter
{
public:
    // Pieces in flight at most, besides the one the caller reads into.
    static constexpr std::size_t kBuffers = 4;

    struct Outcome
    {
        int writeError = 0;          // the errno that stopped the writes
        bool reserveReached = false; // the writes stopped at the disk reserve
        std::uint64_t reserveBytes = 0;
    };

    HashingWriter() = default;
    // Finishes what was handed, then ends the threads.
    ~HashingWriter();
    HashingWriter(const HashingWriter&) = delete;
    HashingWriter& operator=(const HashingWriter&) = delete;

    // The next pieces go to file and hash; remaining is how many bytes are still to come.
    // Both must outlive end() or settle().
    void begin(IncomingFile& file, Sha256& hash, DiskReserve& reserve, std::uint64_t remaining);
    // Hands over a piece; returns a buffer done with (possibly empty) to read the next piece
    // into. Waits while every buffer is in flight. Once the writes have stopped, pieces are
    // handed back untouched: the file is not completed anyway.
    std::string put(std::string&& piece);
    // Waits until every piece handed is hashed and written (or the writes stopped); how they
    // went. Raises what the hash raised. A file begun and not ended is ended by the next begin() or
    // the destructor too. Nothing when no file is begun.
    Outcome end();
    // As end(), for a file given up on: nothing is raised or told.
    void settle() noexcept;

    // Settles the writer when it goes, so that its threads let go of a file before the file
    // goes, however the scope ends.
    class Settling
    {
    public:
        explicit Settling(HashingWriter& writer) : writer_(writer) {}
        ~Settling() { writer_.settle(); }
        Settling(const Settling&) = delete;
        Settling& operator=(const Settling&) = delete;

    private:
        HashingWriter& writer_;
    };

private:
    void startThreads();
    void hashing();
    void writing();
    // Writes one piece within the budget, stopping at an error or the reserve.
    void write(const std::string& piece);
    // Waits until the stage whose count is done has a piece to take: false when stopping.
    bool awaitPiece(std::unique_lock<std::mutex>& lock, const std::uint64_t& done);
    void awaitIdle(std::unique_lock<std::mutex>& lock);

    IncomingFile* file_ = nullptr;
    Sha256* hash_ = nullptr;
    std::optional<DiskReserve::Budget> budget_;
    bool threaded_ = false; // for the file in hand
    Outcome outcome_;
    std::atomic<bool> stopped_{false}; // the file's writes stopped
    std::exception_ptr hashFailure_;   // of the hashing thread, for the caller

    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<std::string, kBuffers> slots_; // piece n in slots_[n % kBuffers]
    std::uint64_t handed_ = 0;                // pieces handed over so far
    std::uint64_t hashed_ = 0;                // of them hashed
    std::uint64_t written_ = 0;               // of them written (or skipped after a stop)
    bool quitting_ = false;
    std::thread hasher_;
    std::thread writer_;
};

} // namespace vantrope
