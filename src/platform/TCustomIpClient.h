#pragma once

#include "LineReader.h"

namespace vantrope {

// An accepted connection, valid while the server's accept handler runs. It does not own the
// socket: the server shuts it down and closes it after the handler.
class TCustomIpClient : public PeekableStream
{
public:
    explicit TCustomIpClient(int socket) : socket_(socket) {}

    int peek(char* buffer, int size) override;
    int take(char* buffer, int size) override;

    // Waits for data; returns the count, 0 once the peer has closed, negative on error.
    int ReceiveBuf(char* buffer, int size) { return take(buffer, size); }
    std::string Receiveln(std::size_t limit = std::numeric_limits<std::size_t>::max())
    {
        return readLine(*this, limit);
    }

    int Handle() const { return socket_; }

private:
    int socket_;
};

} // namespace vantrope
