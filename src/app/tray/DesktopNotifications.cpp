/*
 * Sends messages to the desktop's notification service over the session bus and hands the user's
 * choice back to the caller. notify sends without waiting and stores the callback under the id
 * that the reply brings; actionInvoked finds it by that id and notificationClosed drops it.
 * Replies and signals come in through the Qt event loop. Only notify asks for the capabilities, so
 * actionsSupported() stays false until after a first notification.
 */
#include "app/tray/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace vantrope {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// Notifications the service may still show; beyond these a choice is no longer taken.
constexpr std::size_t kRemembered = 32;

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

bool DesktopNotifications::available() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The order of the two tests matters: interface() is null on a connection that is not up.
    return bus.isConnected() && bus.interface()->isServiceRegistered(kService);
}

bool DesktopNotifications::notify(const QString& title, const QString& text,
                                  const QStringList& actions, int timeoutMs, Chosen chosen)
{
    if (!available())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A service that came or changed since may take actions now.
    askCapabilities();
    QDBusMessage notify = call(QStringLiteral("Notify"));
    // The service checks the argument types, so the id is an unsigned zero; zero replaces no
    // earlier notification and makes a new one.
    notify << QStringLiteral("Vantrope") << 0u << QStringLiteral("vantrope") << title << text
           << actions << QVariantMap() << timeoutMs;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, chosen = std::move(chosen)](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<uint> reply = *done;
                done->deleteLater();
                if (reply.isError() || !chosen)
                    return;
                // The id is known only from the reply, so the callback cannot be stored before
                // this point.
                chosen_[reply.value()] = chosen;
                // The map is sorted by id, so begin() is the lowest: the 33rd entry pushes it out.
                if (chosen_.size() > kRemembered)
                    chosen_.erase(chosen_.begin());
            });
    return true;
}

void DesktopNotifications::askCapabilities()
{
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<QStringList> reply = *done;
                done->deleteLater();
                // After an error the last known answer stays in force.
                if (!reply.isError())
                    actionsSupported_ = reply.value().contains(QStringLiteral("actions"));
            });
}

void DesktopNotifications::actionInvoked(uint id, const QString& action)
{
    const auto found = chosen_.find(id);
    if (found == chosen_.end())
        return;
    // Taken once: the notification has done its work.
    const Chosen chosen = std::move(found->second);
    chosen_.erase(found);
    // Runs from the local copy, as the map entry is already gone.
    chosen(action);
}

// A close that follows a choice finds no entry, and erasing a missing key does nothing.
void DesktopNotifications::notificationClosed(uint id, uint)
{
    chosen_.erase(id);
}

} // namespace vantrope
