#pragma once

#include <QString>

#include <string>

class QSystemTrayIcon;

namespace vantrope {

class TTcpServer;

// Keeps the receiver's listener on the port the settings name. Changing that port, or a
// listener that does not listen, restarts it; the same port while listening leaves it alone, so
// connections being served are not cut.
class ListenerControl
{
public:
    explicit ListenerControl(TTcpServer& server);

    // Raises EConvertError for a port text that is no port. Returns whether it listens.
    bool apply(const std::string& localPort);

    // What the user is told when the listener does not listen; empty while it does.
    QString failureText() const;

    // Tells the user that the listener does not listen: in a tray message when there is a tray
    // icon, and in the error display when inBox.
    void report(QSystemTrayIcon* trayIcon, bool inBox) const;

private:
    TTcpServer& server_;
};

} // namespace vantrope
