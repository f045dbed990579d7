/*
 * Sends one Notify call over the session bus after checking that a service is registered to take
 * it.
 */
#include "app/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace vantrope {

bool notifyDesktop(const QString& title, const QString& text)
{
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because interface() is null on a bus that is not connected.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(service))
        return false;
    QDBusMessage notify =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    // The order is fixed by the Notify signature: 0u replaces no earlier notification, and -1
    // leaves the display time to the service.
    notify << QStringLiteral("Vantrope") << 0u << QStringLiteral("vantrope") << title << text
           << QStringList() << QVariantMap() << -1;
    return bus.send(notify);
}

} // namespace vantrope
