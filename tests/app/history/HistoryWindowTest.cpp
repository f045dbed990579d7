/*
 * Tests the transfer history at three levels over store files in temporary directories: the paging
 * model, the window that shows it, and the application that opens the window. Rows go in through
 * HistoryWriter and come back through HistoryModel, newest first and 200 at a time.
 * HistoryWindowTest builds on the model's fixture and records opened paths and message boxes
 * instead of letting them reach the desktop. HistoryEntryPointTest runs a whole Application and
 * finishes with a file received over a socket.
 */
#include "app/history/HistoryWindow.h"

#include "app/engine/TransferService.h"
#include "app/history/HistoryModel.h"
#include "app/settings/SettingsModel.h"
#include "app/startup/Application.h"
#include "app/window/ErrorDisplay.h"
#include "app/window/MainWindow.h"
#include "history/HistoryLocation.h"
#include "history/HistoryWriter.h"
#include "platform/ExecutablePath.h"

#include "HistoryTestRows.h"
#include "RawPeer.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QtTest/QTest>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vantrope {
namespace {

namespace fs = std::filesystem;
using Result = HistoryEntry::Result;

// file0.txt oldest, one minute apart.
std::vector<HistoryEntry> rowsOf(int count)
{
    // The first argument of historyRow numbers the file and the second sets its start, so passing
    // i twice makes higher numbers newer.
    std::vector<HistoryEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(test::historyRow(i, i));
    return entries;
}

// Lists only the rows the model holds so far. Tests that want the whole store fetch until
// canFetchMore is false.
std::vector<std::string> names(const HistoryModel& model)
{
    std::vector<std::string> result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.push_back(model.entry(row)->name);
    return result;
}

// Gives each test a store path of its own. No file exists there until write() is called, which the
// test of the missing store relies on.
class HistoryModelTest : public testing::Test
{
protected:
    // The writer is a temporary, destroyed at the end of the statement, so no writer is left open
    // when the model reads.
    void write(const std::vector<HistoryEntry>& entries)
    {
        HistoryWriter(path_, {}).write(entries);
    }

    // Must stay ahead of path_, whose initializer uses it.
    test::TempDir dir_;
    std::string path_ = (dir_ / "history.sqlite").string();
};

// Building the model reads nothing; reload() brings the first page. The 1000 rows take five pages,
// and the comparison of all names at the end would show a row lost or doubled where two pages
// meet.
TEST_F(HistoryModelTest, ReadsAPageAtATimeNewestFirst)
{
    write(rowsOf(1000));
    HistoryModel model(path_);
    EXPECT_EQ(model.rowCount(), 0);
    model.reload();
    ASSERT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.entry(0)->name, "file999.txt");
    EXPECT_EQ(model.entry(199)->name, "file800.txt");
    EXPECT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 400);
    while (model.canFetchMore({}))
        model.fetchMore({});
    std::vector<std::string> expected;
    for (int i = 999; i >= 0; --i)
        expected.push_back("file" + std::to_string(i) + ".txt");
    EXPECT_EQ(names(model), expected);
    EXPECT_TRUE(model.readError().isEmpty());
}

// Setting a filter reads at once, without reload(). "file99" fits file99 and file990 to file999,
// 11 rows. "NOT TAKE" finds file5 through its reason text and in another case. Clearing the filter
// goes back to one page of 200.
TEST_F(HistoryModelTest, TheFilterNarrowsTheRows)
{
    std::vector<HistoryEntry> entries = rowsOf(1000);
    entries[5].reason = {.code = HistoryReason::Code::Sentence,
                         .error = 0,
                         .number = 0,
                         .text = "the receiver did not take the name"};
    write(entries);
    HistoryModel model(path_);
    model.setFilter(QStringLiteral("file99"));
    EXPECT_EQ(names(model),
              (std::vector<std::string>{"file999.txt", "file998.txt", "file997.txt", "file996.txt",
                                        "file995.txt", "file994.txt", "file993.txt", "file992.txt",
                                        "file991.txt", "file990.txt", "file99.txt"}));
    EXPECT_FALSE(model.canFetchMore({}));
    model.setFilter(QStringLiteral("NOT TAKE"));
    EXPECT_EQ(names(model), std::vector<std::string>{"file5.txt"});
    model.setFilter({});
    EXPECT_EQ(model.rowCount(), 200);
}

// Rows written after the model was filled go where their start puts them: a transfer that
// began before the newest row shown ends, and is written, after it.
TEST_F(HistoryModelTest, NewRowsTakeTheirPlaceInTheOrder)
{
    write(rowsOf(1000));
    HistoryModel model(path_);
    model.reload();
    // Three places in the order: 2000 is newer than every row, 995 ties with file995, and 3 is
    // older than the 200 rows held, which end at file800.
    write({test::historyRow(1000, 2000), test::historyRow(1001, 995), test::historyRow(1002, 3)});
    model.fetchNew();
    // 200 held plus the two that fall inside the loaded range. file1002 is left for its page,
    // because adding it now would show it ahead of rows not yet read.
    ASSERT_EQ(model.rowCount(), 202);
    EXPECT_EQ(model.entry(0)->name, "file1000.txt");
    EXPECT_EQ(model.entry(1)->name, "file999.txt");
    // file1001 started with file995 and comes after it by id.
    EXPECT_EQ(model.entry(4)->name, "file996.txt");
    EXPECT_EQ(model.entry(5)->name, "file1001.txt");
    EXPECT_EQ(model.entry(6)->name, "file995.txt");
    // One older than every row held comes with its page, once.
    while (model.canFetchMore({}))
        model.fetchMore({});
    // The 1000 first rows and the 3 later ones. The fetchNew that follows must add nothing,
    // although file1002 came in by a page and not as a new row.
    const std::vector<std::string> all = names(model);
    EXPECT_EQ(all.size(), 1003u);
    EXPECT_EQ(std::count(all.begin(), all.end(), "file1002.txt"), 1);
    model.fetchNew();
    EXPECT_EQ(model.rowCount(), 1003);
}

// A missing file counts as an empty history and not as a read error. fetchNew alone must then pick
// up the first rows, with no second reload().
TEST_F(HistoryModelTest, AStoreThatDoesNotExistYetIsEmptyUntilItsFirstRows)
{
    HistoryModel model(path_);
    model.reload();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_TRUE(model.readError().isEmpty());
    write(rowsOf(3));
    model.fetchNew();
    EXPECT_EQ(names(model), (std::vector<std::string>{"file2.txt", "file1.txt", "file0.txt"}));
}

// The store deleted while the window shows it, then made again by the next transfer: its ids
// start afresh, below the highest one the model read.
TEST_F(HistoryModelTest, AStoreDeletedAndMadeAgainIsReadAfresh)
{
    write(rowsOf(5));
    HistoryModel model(path_);
    model.reload();
    ASSERT_EQ(model.rowCount(), 5);
    fs::remove(path_);
    model.fetchNew();
    EXPECT_EQ(model.rowCount(), 0);
    write({test::historyRow(7, 7)});
    model.fetchNew();
    EXPECT_EQ(names(model), std::vector<std::string>{"file7.txt"});
    // Deleted and made again between two reads.
    fs::remove(path_);
    // Ids alone could mislead here: the model held one row and the new store has two, which may
    // look like one row added. file7.txt must go all the same.
    write({test::historyRow(8, 8), test::historyRow(9, 9)});
    model.fetchNew();
    EXPECT_EQ(names(model), (std::vector<std::string>{"file9.txt", "file8.txt"}));
}

TEST_F(HistoryModelTest, AStoreThatCannotBeReadIsSaid)
{
    // 4096 bytes of 'x' are not an SQLite database, so the file is there but cannot be read. The
    // message starts with the path so that the user knows which file is meant.
    test::writeFile(path_, std::string(4096, 'x'));
    HistoryModel model(path_);
    model.reload();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.readError().startsWith(QString::fromStdString(path_ + ": ")))
        << model.readError().toStdString();
}

TEST_F(HistoryModelTest, TextsOfARow)
{
    // An IPv6 address gets brackets, or its colons would run into the one before the port. The row
    // after it carries no port and shows the bare address.
    HistoryEntry sent = test::historyRow(1);
    sent.peerAddress = "::1";
    sent.peerPort = 50000;
    EXPECT_EQ(HistoryModel::peerText(sent), "[::1]:50000");
    HistoryEntry received = test::historyRow(2);
    EXPECT_EQ(HistoryModel::peerText(received), "192.168.1.2");

    struct Case
    {
        Result result;
        const char* text;
    };
    const Case cases[] = {{Result::Complete, "完了"}, {Result::Incomplete, "未完了"},
                          {Result::Refused, "拒否"},  {Result::Discarded, "破棄"},
                          {Result::Failed, "失敗"},   {Result::Cancelled, "中止"}};
    for (const Case& c : cases)
        EXPECT_EQ(HistoryModel::resultText(c.result), QString::fromUtf8(c.text));

    // A file that stopped short shows how far it came of how much.
    HistoryEntry part = test::historyRow(3);
    part.result = Result::Incomplete;
    // Sizes are shown in decimal units: 512 * 1024 = 524,288 bytes gives 524.3 kB, and 4 * 1024 *
    // 1024 = 4,194,304 bytes gives 4.2 MB.
    part.bytesMoved = 512 * 1024;
    part.bytesExpected = 4 * 1024 * 1024;
    part.storedPath = "/home/u/in/big.iso.part";
    part.reason = {
        .code = HistoryReason::Code::ConnectionLost, .error = ECONNRESET, .number = 0, .text = ""};
    const QString size = HistoryModel::sizeText(part);
    // As the tray messages say sizes.
    EXPECT_EQ(size.toStdString(), "524.3 kB / 4.2 MB");
    // Two lines: first where the partial content lies, then the reason with the system's text for
    // the error number.
    EXPECT_EQ(HistoryModel::detailText(part),
              QStringLiteral("途中までの内容: /home/u/in/big.iso.part\n"
                             "接続が切れました: Connection reset by peer"));
    // A name from a peer cannot break the table's line.
    part.name = "a\nb.txt";
    HistoryModel model(path_);
    write({part});
    model.reload();
    // The line break is shown as the four characters \x0a; the b after them already belongs to the
    // name.
    EXPECT_EQ(model.data(model.index(0, HistoryModel::NameColumn)).toString(), "a\\x0ab.txt");
}

// The 履歴 window over a store of the test's own, its opener and boxes taken by the test.
class HistoryWindowTest : public HistoryModelTest
{
protected:
    void SetUp() override
    {
        // Records the text in place of showing a box, which would otherwise wait for a click that
        // no one makes.
        setMessageBoxSeam([this](QMessageBox::Icon, const QString&, const QString& text) {
            boxes_.push_back(text);
        });
    }
    // The installed function captures this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { setMessageBoxSeam({}); }

    // Rows written before this call are in the first page. The opener is replaced before the rows
    // are shown, so nothing is launched on the desktop, and the wait for exposure comes before the
    // tests send mouse events by cell position.
    HistoryWindow& open()
    {
        window_ = std::make_unique<HistoryWindow>(transfers_, path_);
        window_->setOpener([this](const std::string& path) { opened_.push_back(path); });
        window_->showRows();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }

    // Looks in window_, so open() has to come first.
    QTableView* table() { return window_->findChild<QTableView*>("historyTable"); }

    // visualRect answers in viewport coordinates, so the events go to the viewport and not to the
    // table. The plain click comes first and lands on the same cell as the double click.
    void doubleClick(int row)
    {
        const QRect cell = table()->visualRect(table()->model()->index(row, 3));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // The order counts: transfers_ is built from settings_ and window_ from transfers_, and they
    // are destroyed in the reverse order.
    SettingsModel settings_;
    TransferService transfers_{settings_};
    std::unique_ptr<HistoryWindow> window_;
    std::vector<std::string> opened_;
    std::vector<QString> boxes_;
};

TEST_F(HistoryWindowTest, OpeningALargeHistoryReadsOnePageAndScrollingReadsTheNext)
{
    write(rowsOf(1000));
    HistoryWindow& window = open();
    // Lets pending events run first, so that a second page fetched merely by showing the window
    // would be noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.model()->rowCount(), 200);
    QScrollBar* bar = table()->verticalScrollBar();
    // Reaching the end of the scroll range is what makes the view ask the model for more: 200 rows
    // become 400.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return window.model()->rowCount() == 400; }));
}

TEST_F(HistoryWindowTest, ACompleteRowOpensItsFileAndAnyRowItsFolder)
{
    fs::create_directories(dir_ / "in");
    test::writeFile(dir_ / "in" / "a.txt", "a");
    test::writeFile(dir_ / "in" / "b.bin.part", "b");
    // The starts 3, 2, 1 and 0 fix the order in the table: complete is row 0, part row 1, gone row
    // 2 and refused row 3.
    HistoryEntry complete = test::historyRow(0, 3);
    complete.storedPath = (dir_ / "in" / "a.txt").string();
    HistoryEntry part = test::historyRow(1, 2);
    part.result = Result::Incomplete;
    part.storedPath = (dir_ / "in" / "b.bin.part").string();
    part.reason = {.code = HistoryReason::Code::TimedOut, .error = 0, .number = 60, .text = ""};
    HistoryEntry gone = test::historyRow(2, 1);
    // No file is created at this path, so the row stands for one removed after it was received.
    gone.storedPath = (dir_ / "in" / "gone.txt").string();
    HistoryEntry refused = test::historyRow(3, 0);
    refused.result = Result::Refused;
    refused.storedPath.clear();
    refused.reason = {
        .code = HistoryReason::Code::NotBareName, .error = 0, .number = 0, .text = ""};
    write({complete, part, gone, refused});
    open();
    auto* folderButton = window_->findChild<QPushButton*>("openFolderButton");
    auto* detail = window_->findChild<QLabel*>("historyDetail");

    doubleClick(0);
    EXPECT_EQ(opened_, std::vector<std::string>{complete.storedPath});
    // Enter opens it too, and closes nothing.
    opened_.clear();
    QTest::keyClick(table(), Qt::Key_Return);
    EXPECT_EQ(opened_, std::vector<std::string>{complete.storedPath});
    EXPECT_TRUE(window_->isVisible());
    // An incomplete row opens nothing; where its bytes are and why is under the table.
    opened_.clear();
    doubleClick(1);
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(detail->text(), QStringLiteral("途中までの内容: %1\n60 秒間データが届きませんでした")
                                  .arg(QString::fromStdString(part.storedPath)));
    // The button works on the row left current by the double click, and hands over the folder that
    // holds the stored path.
    QTest::mouseClick(folderButton, Qt::LeftButton);
    EXPECT_EQ(opened_, std::vector<std::string>{(dir_ / "in").string()});
    // A file that has gone since is said, not opened.
    opened_.clear();
    doubleClick(2);
    EXPECT_TRUE(opened_.empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0],
              QStringLiteral("%1 はもうありません").arg(QString::fromStdString(gone.storedPath)));
    // A refused name has no file and no folder.
    table()->selectRow(3);
    // The row's stored path is empty, so there is no folder to open and the button is off.
    EXPECT_FALSE(folderButton->isEnabled());
    EXPECT_EQ(detail->text(), QStringLiteral("ファイル名として使えません"));
}

TEST_F(HistoryWindowTest, TheFilterBoxNarrowsTheTable)
{
    write(rowsOf(300));
    open();
    auto* filter = window_->findChild<QLineEdit*>("historyFilterEdit");
    QTest::keyClicks(filter, "file29");
    // Waits until the whole typed text has become the filter, since the model may take it up later
    // than the keys arrive. The 11 rows are file29 and file290 to file299.
    ASSERT_TRUE(test::waitUntil([&] { return window_->model()->filter() == "file29"; }));
    EXPECT_EQ(window_->model()->rowCount(), 11);
}

TEST_F(HistoryWindowTest, TheStatusLineSaysWhileTheHistoryIsOff)
{
    open();
    auto* status = window_->findChild<QLabel*>("historyStatus");
    EXPECT_EQ(status->text(), "");
    Options off;
    off.history = false;
    // Applied to the running service while the window is open: the status line must follow at
    // once, without the window being shown again. Default options turn the history back on.
    transfers_.applyOptions(off);
    EXPECT_EQ(status->text(), QStringLiteral("履歴の記録はオフです (設定ファイルの History=0)"));
    transfers_.applyOptions({});
    EXPECT_EQ(status->text(), "");
}

// The main window's entry point, a store with rows of earlier days, and a transfer received
// while the window is open.
class HistoryEntryPointTest : public testing::Test
{
protected:
    void SetUp() override { setExecutablePathOverride((dir_ / "Vantrope.bin").string()); }
    void TearDown() override
    {
        // Destroyed here and not with the other members, so the application is gone before the
        // path override is cleared.
        app_.reset();
        setExecutablePathOverride(std::nullopt);
    }

    // Must come first: the two scoped variables below take their values from it.
    test::TempDir dir_;
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    test::ScopedEnv stateHome_{"XDG_STATE_HOME", (dir_ / "state").string()};
    std::unique_ptr<Application> app_;
};

TEST_F(HistoryEntryPointTest, ShowHistorySelectsTheRowsSinceAndNewRowsArriveAtTheTop)
{
    fs::create_directories(dir_ / "in");
    test::writeFile(dir_ / "Vantrope.ini", "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=6001\n"
                                           "LocalPort=\nLocalDir=" +
                                               (dir_ / "in").string() + "\n");
    // Written before the application exists, so these 500 rows are already in the store when the
    // window first opens.
    HistoryWriter(historyPath(), {}).write(rowsOf(500));
    app_ = std::make_unique<Application>();
    app_->startReceiving();

    // The menu opens it without a selection.
    app_->window().findChild<QAction*>("historyAction")->trigger();
    HistoryWindow* history = app_->historyWindow();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    auto* table = history->findChild<QTableView*>("historyTable");
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    // Leaves a filter in place on purpose, so that showHistory has something to clear.
    history->findChild<QLineEdit*>("historyFilterEdit")->setText(QStringLiteral("file3"));

    // The newest 3 rows started at or after file497's start; the filter must not hide them.
    app_->showHistory(test::historyRow(497, 497).startedAt);
    // The open window is used again, not replaced by a second one.
    EXPECT_EQ(app_->historyWindow(), history);
    EXPECT_EQ(history->model()->filter(), "");
    QModelIndexList selected = table->selectionModel()->selectedRows();
    // The selection model does not promise row order, and QModelIndex compares by row first, so
    // sorting puts the newest row at index 0.
    std::sort(selected.begin(), selected.end());
    ASSERT_EQ(selected.size(), 3);
    EXPECT_EQ(selected[0].row(), 0);
    EXPECT_EQ(selected[2].row(), 2);
    EXPECT_EQ(history->model()->entry(2)->name, "file497.txt");

    // A file received now is written by the store's own thread and shows at the top.
    ASSERT_TRUE(test::rawSendConnection(app_->transfers().receiving().port(), "new.txt\r\n"));
    ASSERT_TRUE(test::rawSendConnection(app_->transfers().receiving().port(), "new"));
    // One page of 200 and the new row; the other 300 old rows are still unread. The wait is needed
    // because the row is written on another thread.
    ASSERT_TRUE(test::waitUntil([&] { return history->model()->rowCount() == 201; }));
    EXPECT_EQ(history->model()->entry(0)->name, "new.txt");
    EXPECT_EQ(history->model()->entry(0)->result, Result::Complete);
}

} // namespace
} // namespace vantrope
