#include "app/ListenerControl.h"

#include "app/ErrorDisplay.h"
#include "platform/ExecutablePath.h"
#include "platform/TcpServer.h"

#include <QSystemTrayIcon>

namespace vantrope {

ListenerControl::ListenerControl(TcpServer& server) : server_(server) {}

bool ListenerControl::apply(const std::string& localPort)
{
    // A different port text stops the server; the same one leaves it as it is.
    server_.setLocalPort(localPort);
    if (server_.isActive() && !server_.isListening())
        server_.stop();
    server_.start();
    return server_.isListening();
}

QString ListenerControl::failureText() const
{
    if (server_.isListening())
        return {};
    return QStringLiteral("ポート '%1' で受信を開始できません: %2")
        .arg(QString::fromStdString(server_.localPort()),
             QString::fromStdString(server_.errorString()));
}

void ListenerControl::report(const TrayMessage& trayMessage, bool inBox) const
{
    const QString text = failureText();
    if (text.isEmpty())
        return;
    const QString title = QString::fromStdString(applicationTitle());
    trayMessage(title, text);
    if (inBox)
        showMessageBox(QMessageBox::Critical, title, text);
}

} // namespace vantrope
