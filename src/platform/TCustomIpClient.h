#pragma once

#include "AcceptOrder.h"
#include "LineReader.h"

namespace vantrope {

// An accepted connection, valid while the server's accept handler runs. It does not own the
// socket: the server shuts it down and closes it after the handler.
class TCustomIpClient : public PeekableStream
{
public:
    explicit TCustomIpClient(int socket, const AcceptOrder::Ticket* ticket = nullptr)
        : socket_(socket), ticket_(ticket)
    {
    }

    int peek(char* buffer, int size) override;
    int take(char* buffer, int size) override;

    // Waits for data; returns the count, 0 once the peer has closed, negative on error.
    int ReceiveBuf(char* buffer, int size) { return take(buffer, size); }
    std::string Receiveln(std::size_t limit = std::numeric_limits<std::size_t>::max())
    {
        return readLine(*this, limit);
    }

    int Handle() const { return socket_; }

    // Waits until every connection the server accepted before this one has been closed.
    void WaitTurn() const
    {
        if (ticket_)
            ticket_->WaitTurn();
    }

private:
    int socket_;
    const AcceptOrder::Ticket* ticket_;
};

} // namespace vantrope
