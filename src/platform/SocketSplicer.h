#pragma once

#include "platform/AcceptedConnection.h"
#include "platform/DiskReserve.h"
#include "platform/IncomingFile.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace vantrope {

// Moves what a connection brings into a file through a pipe, inside the kernel. A reader that
// must see the bytes (a hash) gets them from a second pipe that tee fills with the same pages,
// so they are copied to the program once and never pass through it on their way to the file.
class SocketSplicer
{
public:
    enum class End {
        Closed,         // the peer closed cleanly; everything is in the file
        ReadFailed,     // the connection's lastFailure() says why
        WriteFailed,    // the file took what it could, or the copy for the reader failed; error
                        // says why
        ReserveReached, // the file took what the budget allowed; the rest is dropped
    };
    // Sees every piece once it is in the file, in order.
    using Reader = std::function<void(const char* bytes, std::size_t size)>;

    // Makes the pipes (two with a reader); without them (no descriptors left) valid() is false
    // and the caller copies.
    explicit SocketSplicer(Reader reader = {});
    bool valid() const { return bool(read_) && (!reader_ || bool(copyRead_)); }

    // Writes no more than budget allows, where there is one.
    End move(AcceptedConnection& client, IncomingFile& file, int& error,
             DiskReserve::Budget* budget = nullptr);

private:
    // Copies up to count bytes from the front of the pipe into the empty copy pipe: how many,
    // or 0 with errno in error.
    std::size_t teeCopy(std::size_t count, int& error);
    // Hands the count bytes that tee put into the copy pipe to the reader; false with errno in
    // error.
    bool readCopy(std::size_t count, int& error);

    Reader reader_;
    UniqueFd read_;
    UniqueFd write_;
    UniqueFd copyRead_;
    UniqueFd copyWrite_;
    std::size_t capacity_ = 0;
    std::vector<char> buffer_;
};

} // namespace vantrope
