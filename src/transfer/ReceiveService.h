#pragma once

#include "platform/TcpServer.h"
#include "transfer/Receiver.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vantrope {

// Receiving as one piece: a Receiver served by a TcpServer on every address of the machine,
// IPv4 and IPv6.
// The hooks run on the server's threads, as ReceiverHooks says.
//
// A new port is tried beside the listener that runs, which gives way only once the new one
// listens: a port that cannot be bound leaves receiving where it was, and the next listen tries
// again. The same port while listening leaves the listener alone, so connections being served
// are not cut.
class ReceiveService
{
public:
    enum class Listening {
        Kept,    // already listening there
        Started, // listening on the new port
        Refused, // the new port cannot be bound; the listener that ran, if any, still runs
    };

    explicit ReceiveService(ReceiverHooks hooks, ReceiverOptions options = {});
    // Ends the connections in service before the receiver goes.
    ~ReceiveService();
    ReceiveService(const ReceiveService&) = delete;
    ReceiveService& operator=(const ReceiveService&) = delete;

    // Listens on port, a port number or service name; empty takes any free port. Raises
    // InvalidNumberError for a text that names no port, and changes nothing then.
    Listening listen(const std::string& port);
    // Stops listening and ends the connections in service; a file being received stays a .part.
    void close();

    bool isListening() const { return running_->isListening(); }
    // The port bound; 0 while not listening.
    std::uint16_t port() const { return running_->serverPort(); }
    // The port text the running listener was asked for.
    const std::string& portText() const { return running_->localPort(); }
    // Listening on a port the system chose, which nothing but this object knows.
    bool portChosenBySystem() const { return isListening() && portText().empty(); }
    // The port text of the last listen that was refused, and why (the system's text); both
    // empty once a listen has succeeded or kept.
    const std::string& refusedPort() const;
    const std::string& errorString() const;

    Receiver& receiver() { return receiver_; }
    const Receiver& receiver() const { return receiver_; }

private:
    // Before the servers, whose threads call into it and end first.
    Receiver receiver_;
    std::unique_ptr<TcpServer> running_;
    std::unique_ptr<TcpServer> refused_;
};

} // namespace vantrope
