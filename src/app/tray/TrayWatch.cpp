#include "app/tray/TrayWatch.h"

#include "app/tray/TrayProbe.h"

#include <utility>

namespace vantrope {

namespace {

TrayWatch::Probe& probeSeam()
{
    static TrayWatch::Probe probe;
    return probe;
}

bool probe()
{
    const TrayWatch::Probe& seam = probeSeam();
    return seam ? seam() : desktopHasTray();
}

} // namespace

TrayWatch::TrayWatch(QObject* parent, int intervalMs) : QObject(parent), available_(probe())
{
    connect(&timer_, &QTimer::timeout, this, &TrayWatch::check);
    timer_.start(intervalMs);
}

void TrayWatch::check()
{
    const bool now = probe();
    if (now == available_)
        return;
    available_ = now;
    emit changed(now);
}

void TrayWatch::setProbeSeam(Probe probe)
{
    probeSeam() = std::move(probe);
}

} // namespace vantrope
