#pragma once

#include "platform/ConnectionHandler.h"
#include "platform/TcpServer.h"

#include <QString>

#include <memory>
#include <string>

namespace vantrope {

// Keeps the receiver listening on the port the settings name. A new port is tried beside the
// listener that runs, which gives way only once the new one listens: a port that cannot be
// bound leaves the program receiving where it did, and the next change of the settings tries
// again. The same port while listening leaves the listener alone, so connections being served
// are not cut.
class ListenerControl
{
public:
    enum class Outcome {
        Kept,    // already listening there
        Started, // listening on the new port
        Refused, // the new port cannot be bound; the listener that ran, if any, still runs
    };

    // Every listener hands its connections to handler, which must outlive this.
    explicit ListenerControl(ConnectionHandler& handler);

    // Raises InvalidNumberError for a port text that is no port, and changes nothing then.
    Outcome apply(const std::string& localPort);

    // Stops listening; the handlers of the connections still served are ended and joined.
    void stop();

    // The listener that runs; while none does, the last one tried.
    const TcpServer& server() const;

    // The tray icon's tip: the program's name, with the port where the system chose it.
    QString toolTip() const;

    // What the user is told after an apply: why a port was refused (and where receiving goes
    // on), or the port the system chose; empty when there is nothing to tell.
    QString outcomeText(Outcome outcome) const;

private:
    ConnectionHandler& handler_;
    std::unique_ptr<TcpServer> running_;
    std::unique_ptr<TcpServer> refused_; // the last port tried that could not be bound
};

} // namespace vantrope
