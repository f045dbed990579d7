#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace vantrope::test {

// Processes events until the condition holds; the limit only keeps a fault from hanging.
template <typename Condition> bool waitUntil(Condition condition, int limitMs = 10000)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace vantrope::test
