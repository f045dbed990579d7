#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace vantrope {

class Sha256;

// Reads up to length bytes of fd from offset into buffer, after skip bytes left for a header:
// how many were read (fewer when the file ended), or -1.
long long readFilePiece(int fd, std::uint64_t offset, std::size_t length, std::string& buffer,
                        std::size_t skip = 0);

// A file's content read ahead in pieces of at most one DATA frame and hashed as it is read, on
// a thread of its own for a large file so the reads and the hash overlap the caller's
// encrypting and sending; a few buffers go round between the two (none is allocated per
// piece). A small file is read in the caller's thread.
class FileReadAhead
{
public:
    // Pieces read ahead at most, besides the one the caller holds.
    static constexpr std::size_t kBuffers = 4;

    // Reads fd from offset up to size, each piece after headroom bytes left free, and hashes
    // the pieces into hash, which must outlive this.
    FileReadAhead(int fd, std::uint64_t offset, std::uint64_t size, std::size_t headroom,
                  Sha256& hash);
    // Stops the reading thread.
    ~FileReadAhead();
    FileReadAhead(const FileReadAhead&) = delete;
    FileReadAhead& operator=(const FileReadAhead&) = delete;

    // The next piece, headroom included, in buffer, whose old content goes round for a later
    // piece; false once the file is read: up to size, or as far as it could be (it shrank or a
    // read failed). The hash has every piece given by then. Raises what the hash raised.
    bool next(std::string& buffer);

private:
    // Reads and hashes one piece: false at the end.
    bool readOne(std::string& buffer);
    void reading();

    int fd_;
    std::uint64_t at_;
    std::uint64_t size_;
    std::size_t headroom_;
    Sha256& hash_;
    bool threaded_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<std::string, kBuffers> slots_; // piece n in slots_[n % kBuffers]
    std::uint64_t read_ = 0;                  // pieces read and hashed
    std::uint64_t taken_ = 0;                 // of them given to the caller
    bool finished_ = false;                   // no piece after read_
    bool quitting_ = false;
    std::exception_ptr failure_; // of the reading thread, for the caller
    std::thread reader_;
};

} // namespace vantrope
