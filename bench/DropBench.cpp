// How the window keeps working while a large drop goes out: the program's main window, on the
// offscreen platform, sends one file to a draining loopback listener, and the bench records
// every repaint of the progress display and every tick of a 10 ms timer on the GUI thread. The
// baseline is the transfer's own length, which is how long the window stood still when the drop
// ran on the GUI thread.
// Usage: drop_bench [BYTES] (default 1 GiB)

#include "app/engine/DropSender.h"
#include "app/engine/TransferService.h"
#include "app/startup/Application.h"
#include "app/window/MainWindow.h"
#include "platform/ExecutablePath.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace vantrope;

namespace {

// Stamps every paint event of the watched widget.
class PaintClock : public QObject
{
public:
    explicit PaintClock(const QElapsedTimer& clock) : clock_(clock) {}
    std::vector<qint64> stamps;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            stamps.push_back(clock_.nsecsElapsed());
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& clock_;
};

struct Gaps
{
    double median = 0;
    double max = 0;
};

Gaps gapsMs(const std::vector<qint64>& stamps)
{
    std::vector<double> gaps;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        gaps.push_back(static_cast<double>(stamps[i] - stamps[i - 1]) / 1e6);
    if (gaps.empty())
        return {};
    std::sort(gaps.begin(), gaps.end());
    return {gaps[gaps.size() / 2], gaps.back()};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::uint64_t bytes = bench::sizeArgument(argc, argv, 1ull << 30);
    const std::string dir = bench::makeTempDir();
    const std::string path = dir + "/payload";
    bench::writePatternFile(path, bytes);
    bench::DrainingListener listener;
    setExecutablePathOverride(dir + "/Vantrope");
    // The drop is recorded, as in the program, but not in the history of whoever runs this.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir + "/state"));
    std::ofstream(dir + "/Vantrope.ini")
        << "[TCPINF]\r\nRemotoHost=127.0.0.1\r\nRemotoPort=" << listener.port()
        << "\r\nLocalPort=\r\nLocalDir=" << dir << "\r\n";

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Application application;
    if (!application.start())
        return 1;
    MainWindow& window = application.window();
    window.show();
    QElapsedTimer clock;
    PaintClock paints(clock);
    application.dropSender()->label()->installEventFilter(&paints);
    std::vector<qint64> ticks;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });

    clock.start();
    ticker.start();
    // Until the drop has been told as done: where the desktop has no tray, as on the offscreen
    // platform, the window is minimized at its end, not hidden.
    bool done = false;
    QObject::connect(&application.transfers(), &TransferService::dropFinished, &app,
                     [&done] { done = true; });
    application.sendFiles({path});
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    ticker.stop();

    const Gaps paintGaps = gapsMs(paints.stamps);
    const Gaps tickGaps = gapsMs(ticks);
    std::printf("drop of %llu bytes onto the window: %.3f s, %.1f MiB/s\n",
                static_cast<unsigned long long>(bytes), seconds,
                static_cast<double>(bytes) / seconds / (1024.0 * 1024.0));
    std::printf("progress repaints: %zu, gap between repaints median %.1f ms, longest %.1f ms\n",
                paints.stamps.size(), paintGaps.median, paintGaps.max);
    std::printf("10 ms timer on the GUI thread: longest gap %.1f ms\n", tickGaps.max);
    std::printf("longest repaint gap as a share of the transfer (the window's standstill when "
                "the drop ran on the GUI thread): %.4f\n",
                paintGaps.max / (seconds * 1000.0));
    setExecutablePathOverride(std::nullopt);
    std::filesystem::remove_all(dir);
    return 0;
}
