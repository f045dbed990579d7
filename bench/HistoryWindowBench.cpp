// What the 履歴 window costs to open: built, its model filled with the first page, shown on the
// offscreen platform and its table painted once, over a store of 100,000 rows (the most it
// keeps) against an empty store. Usage: history_window_bench [ROWS] (default 100000)

#include "app/engine/TransferService.h"
#include "app/history/HistoryModel.h"
#include "app/history/HistoryWindow.h"
#include "app/settings/SettingsModel.h"
#include "history/HistoryWriter.h"

#include "BenchSupport.h"
#include "SampleHistory.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QTableView>

#include <cstdio>
#include <filesystem>

using namespace vantrope;

namespace {

// Notes the first paint of the watched widget.
class FirstPaint : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

double openWindow(TransferService& transfers, const std::string& path, int& rows)
{
    return bench::bestOf(5, [&] {
        HistoryWindow window(transfers, path);
        FirstPaint paint;
        window.findChild<QTableView*>()->viewport()->installEventFilter(&paint);
        window.showRows();
        while (!paint.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        rows = window.model()->rowCount();
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto count = static_cast<std::size_t>(bench::sizeArgument(argc, argv, 100000));
    const std::string dir = bench::makeTempDir();
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir + "/state"));
    const std::string empty = dir + "/empty.sqlite";
    const std::string full = dir + "/full.sqlite";
    HistoryWriter(empty, {}).write({});
    bench::writeSampleHistory(full, count);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    SettingsModel settings;
    TransferService transfers(settings);
    int rows = 0;
    // Once before measuring: the first window of a process loads fonts and styles.
    openWindow(transfers, empty, rows);
    const double baseline = openWindow(transfers, empty, rows);
    std::printf("open the window, empty store:                 %8.3f ms\n", baseline * 1000);
    const double first = openWindow(transfers, full, rows);
    std::printf("open the window, %zu rows (%d read):       %8.3f ms   ratio to empty %.2f\n",
                count, rows, first * 1000, first / baseline);
    std::filesystem::remove_all(dir);
    return 0;
}
