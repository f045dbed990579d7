/*
 * Carries a link's reads, writes and file sends over a TLS connection and turns its exceptions
 * into return values. The calls that can fail run inside guarded, which catches a TlsError and
 * stores an errno value and its text. A later success does not clear them, so they mean something
 * only after a call has failed.
 */
#include "transfer/TlsChannel.h"

#include "platform/TlsConnection.h"

#include <cerrno>

namespace vantrope {

namespace {

int errnoFor(TlsError::Kind kind)
{
    switch (kind) {
    case TlsError::Kind::TimedOut:
        return ETIMEDOUT;
    case TlsError::Kind::Cancelled:
        return ECANCELED;
    case TlsError::Kind::Closed:
        return ECONNRESET;
    default:
        return EIO;
    }
}

} // namespace

template <typename Step> bool TlsChannel::guarded(Step step)
{
    try {
        step();
        return true;
    } catch (const TlsError& failure) {
        error_ = errnoFor(failure.kind());
        failure_ = failure.what();
        return false;
    }
}

long TlsChannel::read(char* buffer, std::size_t size)
{
    // Stays -1 when the read throws, since the assignment is then never reached.
    long count = -1;
    guarded([&] { count = static_cast<long>(connection_.read(buffer, size)); });
    return count;
}

long TlsChannel::readReady(char* buffer, std::size_t size)
{
    long count = -1;
    guarded([&] { count = static_cast<long>(connection_.readReady(buffer, size)); });
    return count;
}

bool TlsChannel::writeAll(const char* bytes, std::size_t size)
{
    return guarded([&] { connection_.writeAll(bytes, size); });
}

bool TlsChannel::sendsFilesInKernel() const
{
    return connection_.kernelTlsSend();
}

bool TlsChannel::sendFile(int fd, std::uint64_t offset, std::uint64_t length)
{
    long long sent = 0;
    if (!guarded([&] {
            sent = connection_.sendFile(fd, static_cast<off_t>(offset),
                                        static_cast<long long>(length));
        }))
        return false;
    // A short count is no exception, so it is turned into a failure here: 600 bytes sent of 1000
    // offered gives EIO.
    if (static_cast<std::uint64_t>(sent) < length) {
        // The file ended before the length it was offered with.
        error_ = EIO;
        failure_ = "the file ended early";
        return false;
    }
    return true;
}

void TlsChannel::endOutput()
{
    guarded([&] { connection_.shutdown(); });
}

} // namespace vantrope
