#include "app/ListenerControl.h"

#include "app/ErrorDisplay.h"
#include "platform/ExecutablePath.h"
#include "platform/TTcpServer.h"

#include <QSystemTrayIcon>

namespace vantrope {

ListenerControl::ListenerControl(TTcpServer& server) : server_(server) {}

bool ListenerControl::apply(const std::string& localPort)
{
    // A different port text stops the server; the same one leaves it as it is.
    server_.SetLocalPort(localPort);
    if (server_.Active() && !server_.Listening())
        server_.SetActive(false);
    server_.SetActive(true);
    return server_.Listening();
}

QString ListenerControl::failureText() const
{
    if (server_.Listening())
        return {};
    return QStringLiteral("ポート '%1' で受信を開始できません: %2")
        .arg(QString::fromStdString(server_.LocalPort()),
             QString::fromStdString(server_.ListenError()));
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
