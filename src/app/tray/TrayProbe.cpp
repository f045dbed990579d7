#include "app/tray/TrayProbe.h"

#include "app/tray/XcbConnection.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSystemTrayIcon>
#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace vantrope {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// A property of the desktop's StatusNotifierItem watcher; invalid when there is none or it does
// not answer.
QVariant watcherProperty(const QString& property)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcher))
        return {};
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcher << property;
    // A watcher that hangs must not hang the window for long.
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 1000);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

bool statusNotifierHostRegistered()
{
    return watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
}

// The screen number in DISPLAY (":0.1" is screen 1); the tray's selection is per screen.
int displayScreen()
{
    const char* display = std::getenv("DISPLAY");
    const std::string text = display ? display : "";
    const auto colon = text.rfind(':');
    const auto dot = text.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? 0 : std::atoi(text.c_str() + dot + 1);
}

bool xembedTrayPresent()
{
    xcb_connection_t* connection = xcbConnection();
    if (!connection)
        return false;
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(displayScreen());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool trayIconIsStatusNotifierItem()
{
    const QVariant registered = watcherProperty(QStringLiteral("RegisteredStatusNotifierItems"));
    if (!registered.isValid())
        return false;
    // An item is listed by its bus name, possibly followed by its object path; Qt registers
    // under the unique name of a connection of its own, so the owner's process tells.
    const QStringList items = registered.toStringList();
    return std::any_of(items.begin(), items.end(), [](const QString& item) {
        const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(
            item.section(QLatin1Char('/'), 0, 0));
        return pid.isValid() && pid.value() == static_cast<uint>(::getpid());
    });
}

bool desktopHasTray()
{
    if (!statusNotifierHostRegistered() && !xembedTrayPresent())
        return false;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace vantrope
