#pragma once

#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>

namespace vantrope {

// A reliable, ordered byte stream between two peers that a link session runs over: a TLS
// connection in the program, a socket pair in tests.
class LinkChannel
{
public:
    virtual ~LinkChannel() = default;

    // Up to size bytes into buffer: how many came, 0 at the peer's end, -1 on an error
    // (error() says which).
    virtual long read(char* buffer, std::size_t size) = 0;
    // As read, but only what has come already: 0 when nothing waits, or at the peer's end
    // (read() then tells which). By default nothing is ever said to wait.
    virtual long readReady(char* buffer, std::size_t size);
    // All size bytes, or false on an error.
    virtual bool writeAll(const char* bytes, std::size_t size) = 0;
    // length bytes of the open file fd from offset on, or false on an error (a file shorter
    // than that is an error, EIO). By default read in pieces and written with writeAll.
    virtual bool sendFile(int fd, std::uint64_t offset, std::uint64_t length);
    // Whether sendFile moves the bytes in the kernel; when not, a caller that has the bytes in
    // hand already writes them instead of having them read again.
    virtual bool sendsFilesInKernel() const { return false; }
    // The errno of the last failure; EIO where the channel has no better one.
    virtual int error() const = 0;
    // Nothing more goes out: the peer reads the end of the stream, while this side may read on.
    virtual void endOutput() = 0;
};

// A channel over a connected stream socket: one end of a socket pair or a TCP connection.
class SocketChannel : public LinkChannel
{
public:
    explicit SocketChannel(UniqueFd socket) : socket_(std::move(socket)) {}

    long read(char* buffer, std::size_t size) override;
    long readReady(char* buffer, std::size_t size) override;
    bool writeAll(const char* bytes, std::size_t size) override;
    // In the kernel (sendfile).
    bool sendFile(int fd, std::uint64_t offset, std::uint64_t length) override;
    bool sendsFilesInKernel() const override { return true; }
    int error() const override { return error_; }

    void endOutput() override;
    int fd() const { return socket_.get(); }

private:
    UniqueFd socket_;
    int error_ = 0;
};

} // namespace vantrope
