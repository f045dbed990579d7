#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace vantrope {

// Shows messages through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), for a desktop that has such a service but no tray to show them from or a
// tray whose messages cannot carry actions, and
// reports which of a notification's actions the user chose. Never waits for the service.
// GUI thread only.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    // What the service calls a click on the notification itself.
    static inline const QString kDefaultAction = QStringLiteral("default");

    using Chosen = std::function<void(const QString& action)>;

    explicit DesktopNotifications(QObject* parent = nullptr);

    // actions: pairs of a key and its label. chosen runs with the key the user picks. False when
    // there is no session bus or no service on it.
    bool notify(const QString& title, const QString& text, const QStringList& actions,
                int timeoutMs, Chosen chosen);

    // Whether the service is on the session bus now.
    bool available() const;

    // Whether the service offers actions, as it last said; false until it has answered.
    bool actionsSupported() const { return actionsSupported_; }

private slots:
    // Qt connects to D-Bus signals by signature only.
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    void askCapabilities();

    bool actionsSupported_ = false;
    // By notification id; the oldest go first once there are many.
    std::map<uint, Chosen> chosen_;
};

} // namespace vantrope
