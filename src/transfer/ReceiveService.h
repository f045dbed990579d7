#pragma once

#include "platform/TcpServer.h"
#include "transfer/Receiver.h"

#include <cstdint>
#include <string>

namespace vantrope {

// Receiving as one piece: a Receiver served by a TcpServer on every IPv4 address of the machine.
// The hooks run on the server's threads, as ReceiverHooks says.
class ReceiveService
{
public:
    explicit ReceiveService(ReceiverHooks hooks, ReceiverOptions options = {});
    ReceiveService(const ReceiveService&) = delete;
    ReceiveService& operator=(const ReceiveService&) = delete;

    // Listens on port, a port number or service name; empty takes any free port. The same port
    // text while listening changes nothing; another one, or a port that could not be bound
    // before, closes and tries again. Raises InvalidNumberError for a text that names no port.
    // Returns isListening().
    bool listen(const std::string& port);
    // Stops listening and ends the connections in service; a file being received stays a .part.
    void close();

    bool isListening() const { return server_.isListening(); }
    // The port bound; 0 while not listening.
    std::uint16_t port() const { return server_.serverPort(); }
    // The port text last asked for.
    const std::string& portText() const { return server_.localPort(); }
    // Why the last listen failed (the system's text); empty while listening.
    const std::string& errorString() const { return server_.errorString(); }

    Receiver& receiver() { return receiver_; }

private:
    // Before the server, whose threads call into it and end first.
    Receiver receiver_;
    TcpServer server_;
};

} // namespace vantrope
