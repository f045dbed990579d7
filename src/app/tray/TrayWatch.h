#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace vantrope {

// Tells whether the desktop has a system tray, and when that changes: a tray host can start
// after the program or go away while it runs, and Qt has no signal for either.
class TrayWatch : public QObject
{
    Q_OBJECT

public:
    using Probe = std::function<bool()>;

    // The probe defaults to desktopHasTray.
    explicit TrayWatch(QObject* parent = nullptr, int intervalMs = 2000);

    bool available() const { return available_; }

    // Asks the probe now; emits changed() when the answer differs.
    void check();

    // Tests answer in place of the desktop; an empty probe restores Qt's.
    static void setProbeSeam(Probe probe);

signals:
    void changed(bool available);

private:
    bool available_;
    QTimer timer_;
};

} // namespace vantrope
