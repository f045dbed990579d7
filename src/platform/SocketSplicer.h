#pragma once

#include "IncomingFile.h"
#include "TCustomIpClient.h"
#include "UniqueFd.h"

#include <cstddef>

namespace vantrope {

// Moves what a connection brings into a file through a pipe, inside the kernel: the bytes are
// never copied through user space.
class SocketSplicer
{
public:
    enum class End {
        Closed,      // the peer closed cleanly; everything is in the file
        ReadFailed,  // the connection's LastFailure() says why
        WriteFailed, // the file took what it could; error says why
    };

    // Makes the pipe; without one (no descriptors left) valid() is false and the caller copies.
    SocketSplicer();
    bool valid() const { return bool(read_); }

    End move(TCustomIpClient& client, IncomingFile& file, int& error);

private:
    UniqueFd read_;
    UniqueFd write_;
    std::size_t capacity_ = 0;
};

} // namespace vantrope
