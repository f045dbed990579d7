#pragma once

#include <QString>

#include <functional>
#include <string>

class QSystemTrayIcon;

namespace vantrope {

class TcpServer;

// Keeps the receiver's listener on the port the settings name. Changing that port, or a
// listener that does not listen, restarts it; the same port while listening leaves it alone, so
// connections being served are not cut.
class ListenerControl
{
public:
    explicit ListenerControl(TcpServer& server);

    // Raises InvalidNumberError for a port text that is no port. Returns whether it listens.
    bool apply(const std::string& localPort);

    // What the user is told when the listener does not listen; empty while it does.
    QString failureText() const;

    // Tells the user that the listener does not listen: through trayMessage (a tray message, or
    // the desktop's notification service), and in the error display when inBox.
    using TrayMessage = std::function<void(const QString& title, const QString& text)>;
    void report(const TrayMessage& trayMessage, bool inBox) const;

private:
    TcpServer& server_;
};

} // namespace vantrope
