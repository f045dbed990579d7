#include "SocketSplicer.h"

#include <fcntl.h>
#include <unistd.h>

namespace vantrope {

namespace {
// Larger pieces mean fewer calls; the system may give less.
constexpr int kPipeSize = 1 << 20;
} // namespace

SocketSplicer::SocketSplicer()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    read_.reset(ends[0]);
    write_.reset(ends[1]);
    const int size = ::fcntl(write_.get(), F_SETPIPE_SZ, kPipeSize);
    capacity_ = static_cast<std::size_t>(size > 0 ? size : ::fcntl(write_.get(), F_GETPIPE_SZ));
}

SocketSplicer::End SocketSplicer::move(TCustomIpClient& client, IncomingFile& file, int& error)
{
    for (;;) {
        const long count = client.SpliceTo(write_.get(), capacity_);
        if (count == 0)
            return End::Closed;
        if (count < 0)
            return End::ReadFailed;
        if (!file.writeFromPipe(read_.get(), static_cast<std::size_t>(count), error))
            return End::WriteFailed;
    }
}

} // namespace vantrope
