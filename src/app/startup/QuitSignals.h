#pragma once

#include "platform/UniqueFd.h"

#include <QObject>

class QSocketNotifier;

namespace vantrope {

// SIGTERM (what a session end sends), SIGINT and SIGHUP, turned into a signal on the GUI
// thread, so that the program ends through the same steps as 終了 instead of being killed in the
// middle of a transfer. One at a time: the handlers are process-wide.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    // Puts the default handling back.
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

signals:
    // Emitted on this object's thread once per signal delivered.
    void received(int signalNumber);

private:
    void readPending();

    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace vantrope
