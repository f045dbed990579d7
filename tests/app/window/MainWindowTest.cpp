/*
 * Runs the whole program in one process, from the settings file to the tray, and plays both the
 * user and the other machines, which are loopback sockets. The fixture replaces what would reach
 * the desktop: message boxes, the folder opener and the question whether there is a tray. A test
 * writes its settings first, then create() starts the program, then events, signals or connections
 * go in. Sending and receiving run beside the GUI thread, so their results are awaited with
 * waitUntil and read from widgets, files, recorded boxes or the peer's bytes.
 */
#include "app/window/MainWindow.h"

#include "app/engine/DropSender.h"
#include "app/engine/ReceivingRules.h"
#include "app/engine/TransferService.h"
#include "app/history/HistoryWindow.h"
#include "app/settings/PeersBox.h"
#include "app/settings/ReceiveOptionsDialog.h"
#include "app/settings/SettingsDialog.h"
#include "app/settings/SettingsMessage.h"
#include "app/settings/SettingsModel.h"
#include "app/startup/Application.h"
#include "app/tray/TrayController.h"
#include "app/tray/TrayMessages.h"
#include "app/tray/TrayWatch.h"
#include "app/window/ErrorDisplay.h"
#include "config/Autostart.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"
#include "platform/LockedFile.h"
#include "platform/TcpServer.h"

#include "FunctionServer.h"
#include "QtPrinters.h"
#include "RawPeer.h"
#include "RecordingPeer.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <vector>

namespace vantrope {
namespace {

struct Box
{
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

// Closes whatever modal window comes up, as a user would, and remembers its name.
class ModalCloser
{
public:
    // A modal dialog blocks its caller in a nested event loop, where this timer goes on firing.
    // The closer therefore has to exist before the action that opens the dialog; afterwards that
    // action returns by itself.
    ModalCloser()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // The name is noted before the close, while the window is sure to exist. A test
                // that expects no dialog compares against an empty list.
                seen_.push_back(modal->objectName());
                modal->close();
            }
        });
        timer_.start();
    }
    const std::vector<QString>& seen() const { return seen_; }

private:
    QTimer timer_;
    std::vector<QString> seen_;
};

// Drags the files onto the window and drops them, as the window system does; true when the
// window took the drop.
bool dropFiles(QWidget& window, const std::vector<std::filesystem::path>& paths)
{
    QList<QUrl> urls;
    for (const auto& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    QMimeData files;
    files.setUrls(urls);
    // Position, action and buttons match those of the drop below, as in one drag by a user. The
    // event goes straight to the window, with no real pointer involved.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // A window that refuses the drag gets no drop, as with a real window system.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

// The tray icon's tip while the program listens, with no save folder set.
QString tipWithPort(const TransferService& transfers)
{
    // Takes the port from the running receiver, because with an empty LocalPort the system picks a
    // number the test cannot know beforehand.
    return QStringLiteral("Vantrope: ポート %1 で受信中 (保存先が設定されていません)")
        .arg(transfers.receiving().port());
}

// A name and its content from the loopback address source (127.0.0.2, ... stand for other
// machines), as a sender does.
void sendFrom(const char* source, std::uint16_t port, const std::string& name,
              const std::string& content)
{
    // A file travels over two connections: the first carries the name ended by CR LF, the second
    // the bare content. They are made one after the other, since the receiver matches a content to
    // the name that came before it.
    for (const std::string& bytes : {name + "\r\n", content}) {
        UniqueFd fd = test::rawConnect(port, source);
        ASSERT_TRUE(fd);
        // A refused sender's connection is reset, and what it sends may be lost: no matter.
        test::rawSendAll(fd.get(), bytes);
        test::rawClose(fd);
    }
}

bool connectionPending(const test::RawListener& listener)
{
    pollfd waiting{listener.fd(), POLLIN, 0};
    // The zero timeout makes this a look without waiting: a listening socket is readable when a
    // connection waits to be accepted. The connection is left in place, so a later accept still
    // gets it.
    return ::poll(&waiting, 1, 0) > 0;
}

class MainWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The caption shows the application title's rule: the name before its first ".", every
        // character after the first in lower case.
        setExecutablePathOverride((dir_ / "VANTROPE.bin").string());
        // Besides the caption, this path decides where the settings file is looked for and which
        // program the autostart entry names, so it is set before an Application exists.
        installSettingsMessageBox();
        setMessageBoxSeam(
            [this](QMessageBox::Icon icon, const QString& caption, const QString& text) {
                boxes_.push_back({icon, caption, text});
            });
        // The receiver opens the save folder; a stand-in records it instead of a file manager.
        std::filesystem::create_directories(dir_ / "bin");
        // The script appends its arguments as one line for each call, so the number of lines in
        // "opened" is the number of times a folder was opened.
        test::writeFile(dir_ / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" +
                                                       (dir_ / "opened").string() + "'\n");
        std::filesystem::permissions(dir_ / "bin" / "xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
        // The desktop has a tray unless a test takes it away.
        TrayWatch::setProbeSeam([this] { return trayAvailable_; });
    }

    void TearDown() override
    {
        // The application goes first: while it lives it may still call the seams below, and those
        // hold a pointer to this fixture. The path, the hook and the environment are process-wide
        // and would otherwise reach the next test.
        app_.reset();
        TrayWatch::setProbeSeam({});
        ::setenv("PATH", oldPath_.c_str(), 1);
        setMessageBoxSeam({});
        setSettingsMessageHook({});
        setExecutablePathOverride(std::nullopt);
    }

    // Replaces the whole file, so sections a test adds have to be written afterwards. The ports
    // are strings because several tests need values that are no number, such as "12ab", or none at
    // all. The key names are spelled as the program reads them.
    void writeSettings(const std::string& remotePort, const std::string& localPort,
                       const std::string& localDir = "")
    {
        test::writeFile(dir_ / "VANTROPE.ini",
                        "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=" + remotePort +
                            "\nLocalPort=" + localPort + "\nLocalDir=" + localDir + "\n");
    }

    // The program as far as its start-up goes without the settings dialog.
    MainWindow& create()
    {
        // Assigning alone would build the new Application while the old one still lived, with its
        // port and its icon. Resetting first lets a test call this once per case; pointers and
        // references from the case before are void afterwards.
        app_.reset();
        app_ = std::make_unique<Application>();
        app_->startReceiving();
        return app_->window();
    }

    QSystemTrayIcon* trayIcon() const { return app_->trayIcon(); }
    TransferService& transfers() const { return app_->transfers(); }

    // Focus and key events need an active window, which the window system grants some time after
    // show(). Tests that press keys or measure the layout call this first.
    void showActive()
    {
        app_->window().show();
        app_->window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&app_->window()));
    }

    // Looks below the main window by object name and returns null when there is none. The pointer
    // belongs to the window and dies at the next create().
    template <typename T> T* child(const char* name) { return app_->window().findChild<T*>(name); }

    QMenu* popup() { return child<QMenu>("trayMenu"); }

    // The tray's tip ends with where a drop goes, which every file here puts on 127.0.0.1.
    QString withDestination(const QString& tip) const
    {
        // Reads the port from the settings in memory, so the expected tip follows a change made
        // while the program runs.
        return tip +
               QStringLiteral("\n送信先: 127.0.0.1 (ポート %1)")
                   .arg(QString::fromStdString(app_->settings().current().settings.remotePort));
    }

    // The tray host comes or goes, and the window's watch notices.
    void setTray(bool available)
    {
        // The answer changes before the check, which asks the probe. Calling check() directly
        // spares the test from waiting until the watch looks by itself.
        trayAvailable_ = available;
        app_->findChild<TrayWatch*>()->check();
    }

    std::vector<std::string> openedFolders()
    {
        std::vector<std::string> lines;
        if (!std::filesystem::exists(dir_ / "opened"))
            return lines;
        std::istringstream text(test::readFile(dir_ / "opened"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    // The members below depend on this order. configHome_ builds its value from dir_, so dir_ is
    // made first, and as members are destroyed in reverse, the folder outlives the application
    // that works in it.
    test::TempDir dir_;
    // Points the autostart folder into the temporary one, so a test neither reads nor changes the
    // entries of whoever runs it.
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    // Read by the probe at each question, not copied when the seam is set, so a test may change it
    // before or after create().
    bool trayAvailable_ = true;
    std::string oldPath_;
    std::vector<Box> boxes_;
    std::unique_ptr<Application> app_;
};

// The Autostart key decides at start: written as 1 by hand or by an older version, the entry is
// made; 0 removes an entry of ours; an entry that is not ours stays as it is either way.
TEST_F(MainWindowTest, StartUpMakesTheAutostartEntryFollowItsKey)
{
    const std::filesystem::path entry = dir_ / "config" / "autostart" / "vantrope.desktop";
    const std::string theirs = "[Desktop Entry]\nType=Application\nExec=/usr/bin/vantrope -x\n";
    struct Case
    {
        const char* name;
        const char* key;
        std::optional<std::string> before; // nullopt: no entry
        std::optional<std::string> after;
    };
    // Ours is the entry for the program path set in SetUp; the moved one differs just in that
    // path. With the key on, the moved entry must still be recognised and rewritten, while the
    // entry with other contents is left alone.
    const std::string ours = autostartEntry((dir_ / "VANTROPE.bin").string());
    const std::string moved = autostartEntry("/old/place/vantrope");
    const Case cases[] = {
        {"on, no entry", "1", std::nullopt, ours},
        {"on, ours for a program that moved", "1", moved, ours},
        {"off, ours", "0", ours, std::nullopt},
        {"off, not ours", "0", theirs, theirs},
        {"on, not ours", "1", theirs, theirs},
        {"off, no entry", "0", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the folder too, so each case starts without what the one before left, and the
        // cases that make an entry also have to make its folder.
        std::filesystem::remove_all(entry.parent_path());
        if (c.before) {
            std::filesystem::create_directories(entry.parent_path());
            test::writeFile(entry, *c.before);
        }
        writeSettings("1", "0");
        // Appended to what writeSettings has just written, as that call starts the file anew.
        test::writeFile(dir_ / "VANTROPE.ini", test::readFile(dir_ / "VANTROPE.ini") +
                                                   "[Options]\nAutostart=" + c.key + "\n");
        create();
        if (c.after)
            EXPECT_EQ(test::readFile(entry), *c.after);
        else
            EXPECT_FALSE(std::filesystem::exists(entry));
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainWindowTest, StartUpListensThenAddsTheTrayIcon)
{
    enum class LocalPort { NoSettingsFile, NoKeys, NotANumber, Empty, Free, HeldByAnother };
    struct Case
    {
        const char* name;
        LocalPort localPort;
        const char* box; // nullptr: none
        bool listens;
        bool trayIcon;
    };
    const std::vector<Case> cases = {
        // A first start: the settings dialog comes first, without an error.
        {"no settings file", LocalPort::NoSettingsFile, nullptr, false, false},
        // A file that someone wrote without the keys is an error.
        {"a file without the keys", LocalPort::NoKeys, "'?\?' は整数ではありません.", false, false},
        {"not a number", LocalPort::NotANumber, "'12ab' は整数ではありません.", false, false},
        {"empty: the system chooses", LocalPort::Empty, nullptr, true, true},
        {"a free port", LocalPort::Free, nullptr, true, true},
        {"a port in use: a tray message, no box", LocalPort::HeldByAnother, nullptr, false, true},
    };
    // Does nothing with connections; it is there to hold a port, so that listening on the same one
    // fails with "Address already in use".
    test::FunctionServer holder([](AcceptedConnection&) {});
    holder.start();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        std::filesystem::remove(dir_ / "VANTROPE.ini");
        // Stays empty where the test cannot foretell the port. With an empty LocalPort the check
        // below then asks for a port other than zero, not for a certain number.
        std::string port;
        switch (c.localPort) {
        case LocalPort::NoSettingsFile:
            break;
        case LocalPort::NoKeys:
            test::writeFile(dir_ / "VANTROPE.ini", "[TCPINF]\n");
            break;
        case LocalPort::NotANumber:
            writeSettings("6001", "12ab");
            break;
        case LocalPort::Empty:
            writeSettings("6001", "");
            break;
        case LocalPort::Free:
            port = std::to_string(test::freePort());
            writeSettings("6001", port);
            break;
        case LocalPort::HeldByAnother:
            port = std::to_string(holder.serverPort());
            writeSettings("6001", port);
            break;
        }

        MainWindow& window = create();

        if (c.box) {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
            EXPECT_EQ(boxes_[0].caption, "Vantrope");
            EXPECT_EQ(boxes_[0].text, QString::fromUtf8(c.box));
        } else {
            EXPECT_TRUE(boxes_.empty());
        }
        // Drops are taken even when the port stopped start-up.
        EXPECT_TRUE(window.acceptDrops());

        const ReceiveService& receiving = transfers().receiving();
        EXPECT_EQ(receiving.isListening(), c.listens);
        if (c.listens) {
            EXPECT_NE(receiving.port(), 0);
            if (!port.empty()) {
                EXPECT_EQ(std::to_string(receiving.port()), port);
            }
        }
        // The icon depends on the setting, not on success: a port that is taken still gets an
        // icon, which tells why nothing is received, while a value that is no number stops
        // start-up before it.
        ASSERT_EQ(trayIcon() != nullptr, c.trayIcon);
        // The tip says where the program receives, or why it does not.
        if (c.trayIcon) {
            EXPECT_EQ(trayIcon()->toolTip(),
                      withDestination(
                          c.listens
                              ? tipWithPort(transfers())
                              : QStringLiteral("Vantrope: 受信していません (ポート '%1' を開けま"
                                               "せん: Address already in use)")
                                    .arg(QString::fromStdString(port))));
        }
        // Start-up with a tray leaves the window hidden. The cases stopped by their port stay
        // hidden too, since create() does not go on to the settings dialog.
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(MainWindowTest, MenusAndLayout)
{
    writeSettings("6001", "");
    MainWindow& window = create();
    std::vector<std::pair<QString, QString>> items;
    // Lists an item and then what its submenu holds, depth first, so "sendFilesAction" directly
    // follows "fileMenu". It is a std::function because the lambda has to call itself by name.
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            items.push_back({action->objectName(), action->text()});
            if (action->menu())
                walk(action->menu()->actions());
        }
    };
    walk(child<QMenuBar>("menuBar")->actions());
    EXPECT_EQ(items, (std::vector<std::pair<QString, QString>>{
                         {"fileMenu", "ファイル(&F)"},
                         {"sendFilesAction", "ファイルを送信..."},
                         {"sendFolderAction", "フォルダを送信..."},
                         {"settingsAction", "設定(&S)\tCtrl+S"},
                         {"cancelSendAction", "送信中止(&C)\tEsc"},
                         {"quitAction", "終了(&X)\tCtrl+X"},
                         {"viewMenu", "表示"},
                         {"hideAction", "隠す(&H)\tCtrl+H"},
                         {"historyAction", "履歴(&R)"},
                         {"aboutAction", "ヘルプ(&H)"},
                     }));
    // Sits in the menu bar as a plain item: one click runs it, and no menu opens.
    EXPECT_EQ(child<QAction>("aboutAction")->menu(), nullptr);
    items.clear();
    walk(popup()->actions());
    EXPECT_EQ(items, (std::vector<std::pair<QString, QString>>{
                         {"trayShowAction", "表示"},
                         {"traySendFilesAction", "ファイルを送信..."},
                         {"traySendFolderAction", "フォルダを送信..."},
                         {"trayDestinationAction", "送信先"},
                         {"trayNoDestinationAction", "保存した送信先はありません"},
                         {"trayHistoryAction", "履歴(&R)"},
                         {"trayAllowPairingAction", "ペアリングを受け付ける"},
                         {"traySettingsAction", "設定(&S)"},
                         {"trayQuitAction", "終了(&X)"},
                     }));
    // The tray shows the same menu: a StatusNotifierItem host exports it over D-Bus.
    EXPECT_EQ(trayIcon()->contextMenu(), popup());

    // The sizes below exist only after the layout has run, and that takes a shown window.
    showActive();
    EXPECT_EQ(window.windowTitle(), "Vantrope");
    // The panel sits in a margin of 8 on each side: 8 + 146 + 8 = 162 wide and 8 + 101 + 8 = 117
    // high. A change to one of these numbers needs the others to follow.
    EXPECT_EQ(window.centralWidget()->size(), QSize(162, 117));
    EXPECT_EQ(child<QLabel>("panel")->geometry(), QRect(8, 8, 146, 101));
    EXPECT_EQ(child<QLabel>("panel")->text(), "LS");
    // Every item is reachable: none hidden behind the menu bar's overflow button.
    auto* bar = child<QMenuBar>("menuBar");
    for (QAction* action : bar->actions())
        EXPECT_TRUE(bar->rect().contains(bar->actionGeometry(action)))
            << action->objectName().toStdString();
}

TEST_F(MainWindowTest, ShortcutsRunTheFirstMatchingItemInMenuOrder)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        bool shownAfter;
        std::vector<QString> modal;
        bool closed;
    };
    // Ctrl+H is the case where order matters: 隠す and ヘルプ both carry the letter H, and the window
    // must hide without the about box coming up. Ctrl+F shows that the letter of a menu title is
    // no shortcut with Ctrl.
    const std::vector<Case> cases = {
        {"Ctrl+S opens the settings dialog", Qt::Key_S, true, {"settingsDialog"}, false},
        {"Ctrl+X ends the program", Qt::Key_X, false, {}, true},
        {"Ctrl+H hides and never opens About", Qt::Key_H, false, {}, false},
        {"Ctrl+F does nothing", Qt::Key_F, true, {}, false},
    };
    writeSettings("6001", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow& window = create();
        showActive();
        QSignalSpy closed(&window, &MainWindow::closed);
        // Made before the key press: with Ctrl+S the press does not return until the settings
        // dialog has been closed, and the closer is what closes it.
        ModalCloser closer;
        QWidget* focus = QApplication::focusWidget();
        // Keys go to the widget that has the focus, as from a keyboard, so the shortcut must also
        // work from a child. Without a focused widget the window gets them.
        QTest::keyClick(focus ? focus : &window, c.key, Qt::ControlModifier);
        // Lets what the key press queued take effect before the window is looked at.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.isVisible(), c.shownAfter);
        EXPECT_EQ(closer.seen(), c.modal);
        EXPECT_EQ(closed.count(), c.closed ? 1 : 0);
    }
}

TEST_F(MainWindowTest, MenuItemsRunTheirHandlers)
{
    struct Case
    {
        const char* item;
        bool shownBefore;
        bool shownAfter;
        std::vector<QString> modal;
        bool closed;
    };
    // The modal column names the dialogs that came up during the action. A dialog opened from the
    // tray leaves the hidden window hidden, and the two quit items report closed exactly once.
    const std::vector<Case> cases = {
        {"settingsAction", true, true, {"settingsDialog"}, false},
        {"quitAction", true, false, {}, true},
        {"hideAction", true, false, {}, false},
        {"aboutAction", true, true, {"aboutDialog"}, false},
        // The tray's menu, with the window hidden as it is when the menu comes up.
        {"trayShowAction", false, true, {}, false},
        {"traySettingsAction", false, false, {"settingsDialog"}, false},
        {"trayQuitAction", false, false, {}, true},
    };
    writeSettings("6001", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        MainWindow& window = create();
        if (c.shownBefore)
            showActive();
        QSignalSpy closed(&window, &MainWindow::closed);
        ModalCloser closer;
        // Runs the handler without opening the menu. For an item with a dialog this call returns
        // after the closer has shut it.
        child<QAction>(c.item)->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.isVisible(), c.shownAfter);
        EXPECT_EQ(closer.seen(), c.modal);
        EXPECT_EQ(closed.count(), c.closed ? 1 : 0);
    }
}

TEST_F(MainWindowTest, TrayPressesShowTheWindowOrOpenThePopupAtTheCursor)
{
    struct Case
    {
        const char* name;
        std::function<void(MainWindow&)> notify;
        bool shownBefore;
        bool shownAfter;
        bool popup;
    };
    // Wraps a press as a function to be run later. The icon is looked up at the time of the call,
    // because the table is built before the first create() and each case has an icon of its own.
    const auto reason = [this](QSystemTrayIcon::ActivationReason r) {
        return [this, r](MainWindow&) { emit trayIcon()->activated(r); };
    };
    const std::vector<Case> cases = {
        {"left press shows", reason(QSystemTrayIcon::Trigger), false, true, false},
        {"left press on a shown window", reason(QSystemTrayIcon::Trigger), true, true, false},
        // The icon's context menu is the tray menu, which the tray (or Qt, on XEmbed) opens
        // itself; opening it here too would show it twice.
        {"right press leaves the menu to the tray", reason(QSystemTrayIcon::Context), false, false,
         false},
        {"the tray menu opens at the pointer", [this](MainWindow&) { app_->tray().showMenu(); },
         false, false, true},
        {"double-click", reason(QSystemTrayIcon::DoubleClick), false, false, false},
        {"middle button", reason(QSystemTrayIcon::MiddleClick), false, false, false},
    };
    writeSettings("6001", "");
    const QPoint cursor(120, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow& window = create();
        if (c.shownBefore)
            showActive();
        // The popup opens at the pointer, so the pointer is put on a known spot first and the
        // position can be compared exactly.
        QCursor::setPos(cursor);
        c.notify(window);
        EXPECT_EQ(window.isVisible(), c.shownAfter);
        if (c.shownAfter) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        EXPECT_EQ(popup()->isVisible(), c.popup);
        if (c.popup) {
            EXPECT_EQ(popup()->pos(), cursor);
            // An open popup would take the following input, so it is closed before the next case.
            popup()->hide();
        }
    }
}

// Minimized by the window manager, the window is still visible to Qt: showing it must also
// bring it out of the minimized state, whichever way the user asks for it.
TEST_F(MainWindowTest, EveryWayOfShowingBringsBackAMinimizedWindow)
{
    // The three ways run different code: a signal of the icon, a menu item, and the call made when
    // the program is started a second time.
    const std::vector<std::pair<const char*, std::function<void(MainWindow&)>>> ways = {
        {"left press on the icon",
         [this](MainWindow&) { emit trayIcon()->activated(QSystemTrayIcon::Trigger); }},
        {"the tray menu's 表示",
         [this](MainWindow&) { child<QAction>("trayShowAction")->trigger(); }},
        {"a second start", [this](MainWindow&) { app_->showWindow(); }},
    };
    writeSettings("6001", "");
    for (const auto& [name, showIt] : ways) {
        SCOPED_TRACE(name);
        MainWindow& window = create();
        showActive();
        window.showMinimized();
        // Confirms the starting point; if the window were not minimized, the checks after showing
        // it would prove nothing.
        ASSERT_TRUE(window.isMinimized());
        showIt(window);
        EXPECT_FALSE(window.isMinimized());
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
}

TEST_F(MainWindowTest, WithoutATrayTheWindowIsTheWayIn)
{
    test::RawListener peer;
    writeSettings(std::to_string(peer.port()), "");
    test::writeFile(dir_ / "file.txt", "x");
    // Set before create(), since the choice between icon and window is made during start-up.
    trayAvailable_ = false;
    MainWindow& window = create();
    // No icon yet: Qt settles on the kind of tray when the first icon is made.
    EXPECT_EQ(trayIcon(), nullptr);
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Hiding minimizes: by Ctrl+H, by the menu item and at the end of a drop.
    const std::vector<std::pair<const char*, std::function<void()>>> hides = {
        {"Ctrl+H", [&] { QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier); }},
        {"hideAction", [&] { child<QAction>("hideAction")->trigger(); }},
        {"a drop", [&] { EXPECT_TRUE(dropFiles(window, {dir_ / "file.txt"})); }},
    };
    for (const auto& [name, hideIt] : hides) {
        SCOPED_TRACE(name);
        // The entry before left the window minimized; without this the wait below would be met at
        // once, whatever the entry did.
        window.showNormal();
        hideIt();
        // A drop hides the window once it has gone out, on the sender's thread.
        EXPECT_TRUE(test::waitUntil([&] { return window.isMinimized(); }));
        // To Qt a minimized window is still visible. This tells minimizing from hiding, which
        // without a tray would leave the user no way back.
        EXPECT_TRUE(window.isVisible());
    }

    // A tray that comes later gets the icon, and hiding hides again.
    window.showNormal();
    // The icon is made at this point, with the program already running, and must come with the
    // same menu as one made at start-up.
    setTray(true);
    ASSERT_NE(trayIcon(), nullptr);
    EXPECT_TRUE(trayIcon()->isVisible());
    EXPECT_EQ(trayIcon()->contextMenu(), popup());
    child<QAction>("hideAction")->trigger();
    EXPECT_FALSE(window.isVisible());

    // When it goes away, the window comes back.
    setTray(false);
    // The icon object is kept and merely hidden, so it can be asked here after the tray has gone.
    EXPECT_FALSE(trayIcon()->isVisible());
    EXPECT_TRUE(window.isVisible());

    // Closing still ends the program.
    QSignalSpy closed(&window, &MainWindow::closed);
    // Closing must not be turned into minimizing or hiding, with or without a tray; closed is
    // reported once.
    window.close();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, DroppedFilesGoToThePeerInDropOrderAndTheWindowHides)
{
    test::RawListener peer;
    // A port of its own: no message of the port the system chose comes first.
    writeSettings(std::to_string(peer.port()), std::to_string(test::freePort()));
    test::writeFile(dir_ / "first.txt", "one");
    // The length is given because the content holds a NUL byte, at which a plain literal would
    // end: three letters, the NUL and 0xFF make 5 bytes. A text conversion on the way would show
    // in the comparison.
    test::writeFile(dir_ / "second.bin", std::string("two\0\xff", 5));
    MainWindow& window = create();
    showActive();

    EXPECT_TRUE(dropFiles(window, {dir_ / "first.txt", dir_ / "second.bin"}));

    // Two files make four connections, name and content for each. They are accepted one by one, so
    // the order checked below is the order in which the sender connected.
    std::vector<std::string> received(4);
    for (std::string& connection : received)
        ASSERT_TRUE(peer.acceptAll(connection));
    EXPECT_EQ(received, (std::vector<std::string>{"first.txt\r\n", "one", "second.bin\r\n",
                                                  std::string("two\0\xff", 5)}));
    // The drop returns before the files have gone, and the window hides once they are through,
    // hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return !window.isVisible(); }));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(trayIcon()->toolTip(), withDestination(tipWithPort(transfers())));

    // The sender hears that it went, and the message leads to the drop in the history.
    auto* messages = app_->findChild<TrayMessages*>();
    ASSERT_TRUE(test::waitUntil([&] { return messages->shownOnIcon().has_value(); }));
    // The size is the sum over both files: 3 bytes of "one" and 5 of the binary file give 8 B.
    EXPECT_EQ(messages->shownOnIcon()->title.toStdString(),
              "127.0.0.1 に 2 件 (8 B) を送信しました");
    EXPECT_EQ(messages->shownOnIcon()->text.toStdString(), "first.txt\nsecond.bin");
    std::vector<std::chrono::system_clock::time_point> asked;
    QObject::connect(app_.get(), &Application::historyRequested,
                     [&](std::chrono::system_clock::time_point from) { asked.push_back(from); });
    // Plays the click on the message. The request for the history goes out during the emit, so the
    // count can be read on the next line.
    emit trayIcon()->messageClicked();
    EXPECT_EQ(asked.size(), 1u);
}

// The panel says what a drop does and where it goes, as the settings file says it now.
TEST_F(MainWindowTest, ThePanelsTooltipNamesTheDestination)
{
    writeSettings("6001", "");
    MainWindow& window = create();
    auto* panel = window.findChild<QWidget*>("panel");
    ASSERT_NE(panel, nullptr);
    // Sends the event Qt sends when the pointer rests on the panel, then reads the text. The text
    // is brought up to date by that event, so reading toolTip() alone could give an old one.
    const auto tipShown = [&] {
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), panel->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(panel, &help);
        return panel->toolTip().toStdString();
    };
    EXPECT_EQ(tipShown(), "ここにファイルやフォルダをドロップすると 127.0.0.1 (ポート 6001) "
                          "に送信します。フォルダは ZIP にまとめて送ります");
    // An edit of the file counts as soon as the settings have it.
    test::writeFile(dir_ / "VANTROPE.ini", "[TCPINF]\nRemotoHost=\nRemotoPort=6001\nLocalPort=\n");
    // The changed file reaches the settings in memory a little later, so the question is repeated
    // until the answer changes. The message after the check prints the last text if it never does.
    EXPECT_TRUE(test::waitUntil([&] {
        return tipShown() == "ここにファイルやフォルダをドロップすると送信します。"
                             "送信先はまだ設定されていません(ファイル → 設定)";
    })) << tipShown();
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainWindowTest, OnlyLocalFilesAreTakenAsADrop)
{
    writeSettings("6001", "");
    MainWindow& window = create();
    QMimeData remote;
    // A web address names no file on this machine. The drag is turned down at the enter event, so
    // no drop would follow.
    remote.setUrls({QUrl("https://example.com/file.txt")});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(MainWindowTest, ADropWithoutADestinationHostSaysSoAndOpensTheSettings)
{
    test::RawListener peer;
    test::writeFile(dir_ / "file.txt", "x");
    // The host is empty but the port is that of a live listener, so a program that filled in some
    // host of its own and sent anyway would be seen by the check on the peer.
    test::writeFile(dir_ / "VANTROPE.ini",
                    "[TCPINF]\nRemotoHost=\nRemotoPort=" + std::to_string(peer.port()) +
                        "\nLocalPort=\nLocalDir=" + dir_.str() + "\n");
    MainWindow& window = create();
    showActive();
    ModalCloser closer;

    // The drop itself is taken; the missing host comes to light afterwards, first as a box and
    // then as the settings dialog, which the closer shuts.
    EXPECT_TRUE(dropFiles(window, {dir_ / "file.txt"}));

    ASSERT_TRUE(test::waitUntil([&] { return !closer.seen().empty(); }));
    EXPECT_EQ(closer.seen(), std::vector<QString>{"settingsDialog"});
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes_[0].caption, "Vantrope");
    EXPECT_EQ(boxes_[0].text, "送信先が設定されていません");
    EXPECT_FALSE(connectionPending(peer));
    // The sender must be free again, or the next drop, made after the user has filled in the host,
    // would find it at work.
    EXPECT_FALSE(app_->dropSender()->busy());
}

// The files' list of a drop from another program is read from it only after the release; a
// source that has gone by then gives none.
TEST_F(MainWindowTest, ADropWhoseFilesCannotBeReadIsShownNotLost)
{
    test::RawListener peer;
    writeSettings(std::to_string(peer.port()), "");
    test::writeFile(dir_ / "file.txt", "x");
    MainWindow& window = create();
    showActive();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir_ / "file.txt").string()))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // Holds no URLs, although the drag was accepted with a list of one file: the state left when
    // the source goes away between the two events.
    QMimeData gone;
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &gone, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);

    EXPECT_FALSE(drop.isAccepted());
    // The box is not expected at once but through the event loop, so the drop can return first.
    ASSERT_TRUE(test::waitUntil([&] { return !boxes_.empty(); }));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes_[0].text,
              "ドラッグ元からファイルの一覧を受け取れなかったため、何も送信していません.");
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(connectionPending(peer));
}

TEST_F(MainWindowTest, ADropThatRaisesShowsTheErrorAndTheWindowStays)
{
    struct Case
    {
        const char* name;
        std::string remotePort;
        std::string path;
        std::string box;
    };
    test::RawListener peer;
    test::writeFile(dir_ / "file.txt", "x");
    const std::string file = (dir_ / "file.txt").string();
    // The port was free a moment ago and nobody listens on it, so connecting over loopback is
    // refused at once instead of timing out.
    const std::uint16_t closed = test::freePort();
    // 65536 is one above the largest port. The first two fail on the setting itself; the third
    // gets as far as connecting, so its text names the file and the address as well.
    const std::vector<Case> cases = {
        {"port that is no number", "??", file, "'?\?' は整数ではありません."},
        {"port outside the range", "65536", file,
         "ポート番号 '65536' は 0 から 65535 の範囲にありません."},
        // The message ends in the system's words, so no period is added.
        {"nobody listening", std::to_string(closed), file,
         "ファイル " + file + " は送れません。送信先 127.0.0.1:" + std::to_string(closed) +
             " に接続できません。Connection refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        writeSettings(c.remotePort, "");
        MainWindow& window = create();
        showActive();
        // Accepted in each case, because the drop is taken before the settings are judged; the
        // failure comes as a box.
        EXPECT_TRUE(dropFiles(window, {c.path}));

        ASSERT_TRUE(test::waitUntil([&] { return !boxes_.empty(); }));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes_[0].caption, "Vantrope");
        EXPECT_EQ(boxes_[0].text.toStdString(), c.box);
        // Unlike after a sent drop, the window stays, so the label below can tell what happened.
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(connectionPending(peer));
        EXPECT_EQ(child<QLabel>("progressLabel")->text(), "送信できませんでした");
    }
}

// A receiver that takes the content and does not read it holds the file in flight: the window
// goes on working, shows the progress, and Esc cuts the file off with a reset.
TEST_F(MainWindowTest, EscCancelsTheDropInFlightAndTheWindowSaysSo)
{
    test::RawListener peer;
    writeSettings(std::to_string(peer.port()), "");
    // 64u << 20 is 67108864 bytes, 64 MiB. That has to be more than the socket buffers on both
    // ends take in, so that the sender is still busy when Esc arrives. The second file shows
    // whether the rest of the drop is given up too.
    test::writeFile(dir_ / "big.bin", std::string(64u << 20, 'x'));
    test::writeFile(dir_ / "later.txt", "later");
    MainWindow& window = create();
    showActive();
    auto* cancelItem = child<QAction>("cancelSendAction");
    EXPECT_FALSE(cancelItem->isEnabled());

    EXPECT_TRUE(dropFiles(window, {dir_ / "big.bin", dir_ / "later.txt"}));
    EXPECT_TRUE(cancelItem->isEnabled());
    auto* progress = child<QLabel>("progressLabel");
    // The name connection, closed by the peer once read, then the content connection.
    std::string name;
    // Waited for with the event loop running, as an accept on this thread would stop the window
    // from working meanwhile.
    ASSERT_TRUE(test::waitUntil([&] { return connectionPending(peer); }));
    ASSERT_TRUE(peer.acceptAll(name));
    EXPECT_EQ(name, "big.bin\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return connectionPending(peer); }));
    // Accepts the content connection but reads nothing from it, so the buffers fill up and the
    // sender stalls. The descriptor is kept open until the end, where it shows how the connection
    // was cut.
    UniqueFd content(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(test::waitUntil([&] { return progress->text().contains('%'); }));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->text().startsWith("送信中 1/2\nbig.bin\n"))
        << progress->text().toStdString();
    EXPECT_TRUE(trayIcon()->toolTip().startsWith("Vantrope: 送信中 1/2 big.bin "))
        << trayIcon()->toolTip().toStdString();

    QTest::keyClick(&window, Qt::Key_Escape);
    // The item is enabled while a drop is under way, so its going grey marks the end of the
    // cancelled one.
    ASSERT_TRUE(test::waitUntil([&] { return !cancelItem->isEnabled(); }));
    EXPECT_EQ(progress->text(), "送信を中止しました");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(trayIcon()->toolTip(), withDestination(tipWithPort(transfers())));
    char buffer[65536];
    ssize_t count;
    // Reads away what had arrived before the cut. The loop ends with 0 after an orderly close, or
    // with -1 and errno set after a reset.
    while ((count = ::recv(content.get(), buffer, sizeof buffer, 0)) > 0) {
    }
    // A reset is required: after an orderly close the receiver would take the part it got for the
    // whole file, as the content carries no length.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(errno, ECONNRESET);
    EXPECT_FALSE(connectionPending(peer)) << "the rest of the drop was sent";
}

TEST_F(MainWindowTest, ServesAPeerIntoTheSaveFolderAndOpensItOncePerBurst)
{
    const std::string save = (dir_ / "save").string();
    std::filesystem::create_directories(save);
    writeSettings("6001", "", save);
    create();
    const std::uint16_t port = transfers().receiving().port();
    ASSERT_NE(port, 0);

    const std::vector<std::string> names = {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"};
    for (const std::string& name : names) {
        // One file after the other with no pause, ten connections in all, so the five files fall
        // into one burst.
        ASSERT_TRUE(test::rawSendConnection(port, name + "\r\n"));
        ASSERT_TRUE(test::rawSendConnection(port, "content of " + name));
    }
    // Waits for the content, not just for the file, which may exist before its bytes are in it.
    ASSERT_TRUE(test::waitUntil([&] {
        return test::readFile(dir_ / "save" / names.back()) == "content of " + names.back();
    }));
    for (const std::string& name : names)
        EXPECT_EQ(test::readFile(dir_ / "save" / name), "content of " + name);
    // The folder opens at the first file; a file a moment later would open it again by now.
    ASSERT_TRUE(test::waitUntil([&] { return !openedFolders().empty(); }));
    QTest::qWait(300);
    // Five files, one line: a second opening would have been recorded during the 300 ms above.
    EXPECT_EQ(openedFolders(), std::vector<std::string>{save});
}

TEST_F(MainWindowTest, TheOptionsApplyFromStartUpAndWhenEitherDialogCloses)
{
    const std::string save = (dir_ / "save").string();
    std::filesystem::create_directories(save);
    const std::string tcpinf =
        "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=6001\nLocalPort=\nLocalDir=" + save + "\n";
    test::writeFile(dir_ / "VANTROPE.ini", tcpinf + "[Options]\nAllowFrom=127.0.0.3\n");
    create();
    // Counts refusals, with the sender's address as first argument. The counts run on through the
    // test, so each step expects one more than the last and looks at the newest entry.
    QSignalSpy refused(&transfers(), &TransferService::senderRefused);
    const std::uint16_t port = transfers().receiving().port();

    // At start-up, before anything could connect.
    sendFrom("127.0.0.2", port, "start.txt", "x");
    ASSERT_TRUE(test::waitUntil([&] { return refused.count() == 1; }));
    EXPECT_EQ(refused.at(0).at(0).toString(), "127.0.0.2");

    // The options dialog's OK.
    ReceiveOptionsDialog* options = app_->settingsDialog().receiveOptionsDialog();
    options->show();
    options->findChild<QLineEdit*>("allowFromEdit")->setText(QStringLiteral("127.0.0.5"));
    QTest::mouseClick(options->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    sendFrom("127.0.0.3", port, "dialog.txt", "x");
    ASSERT_TRUE(test::waitUntil([&] { return refused.count() == 2; }));
    EXPECT_EQ(refused.at(1).at(0).toString(), "127.0.0.3");

    // An edit of the file by hand.
    test::writeFile(dir_ / "VANTROPE.ini", tcpinf + "[Options]\nAllowFrom=127.0.0.3\n");
    // Reads the file now, so the next connection already meets the new rule.
    app_->settings().reload();
    sendFrom("127.0.0.3", port, "admitted.txt", "in");
    ASSERT_TRUE(
        test::waitUntil([&] { return std::filesystem::exists(dir_ / "save" / "admitted.txt"); }));
    sendFrom("127.0.0.5", port, "settings.txt", "x");
    ASSERT_TRUE(test::waitUntil([&] { return refused.count() == 3; }));
    EXPECT_EQ(refused.at(2).at(0).toString(), "127.0.0.5");
    // Four senders tried and one file is there; a refused sender leaves nothing behind, not even
    // an empty file.
    EXPECT_EQ(test::entriesOf(dir_ / "save"), std::vector<std::string>{"admitted.txt"});
    EXPECT_TRUE(boxes_.empty());
}

// A save folder written by hand longer than the settings file reads a value is cut there; the
// cut path is no folder, and the refusal says why every file is refused. A real folder of that
// length, whose path the file cannot hold whole, is refused so as well.
TEST_F(MainWindowTest, ASaveFolderLongerThanTheSettingsFileKeepsIsSaidWhenAFileIsRefused)
{
    // Each round adds 201 bytes, a slash and 200 letters, until the path has at least 2100, well
    // over the 2047 that can be read back. It is built from parts because a single name may not be
    // that long on common file systems.
    std::filesystem::path deep = dir_ / "save";
    while (deep.string().size() < 2100)
        deep /= std::string(200, 'd');
    std::filesystem::create_directories(deep);
    writeSettings("6001", std::to_string(test::freePort()), deep.string());
    create();
    auto* messages = app_->findChild<TrayMessages*>();
    // The name alone is enough: the file is refused before its content is asked for.
    ASSERT_TRUE(test::rawSendConnection(transfers().receiving().port(), "a.txt\r\n"));
    ASSERT_TRUE(test::waitUntil([&] { return messages->shownOnIcon().has_value(); }));
    EXPECT_EQ(messages->shownOnIcon()->title.toStdString(), "受信を拒否しました");
    const std::string text = messages->shownOnIcon()->text.toStdString();
    // rfind with position 0 finds the text just at the very start, so this checks a prefix. What
    // follows dir_ is the cut path, whose exact end depends on the temporary folder.
    EXPECT_EQ(text.rfind("127.0.0.1 からのファイル名 \"a.txt\": 保存先フォルダの設定 (LocalDir) が"
                         "設定ファイルから読める 2047 バイトに達していて、それより長い分は切れてい"
                         "ます。\"" +
                             dir_.str(),
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("どのファイルも受信を拒否します"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_empty(deep));
}

TEST_F(MainWindowTest, ClickingTheRefusalMessageLetsThatSenderIn)
{
    const std::string save = (dir_ / "save").string();
    std::filesystem::create_directories(save);
    test::writeFile(dir_ / "VANTROPE.ini",
                    "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=6001\nLocalPort=\nLocalDir=" +
                        save + "\n[Options]\nAllowFrom=127.0.0.3\n");
    create();
    auto* rules = app_->findChild<ReceivingRules*>();
    ASSERT_NE(rules, nullptr);
    std::vector<QString> questions;
    // Answers yes in place of a dialog, which would block the test, and keeps the text to show
    // that the right sender was asked about.
    rules->setQuestion([&](const QString& text) {
        questions.push_back(text);
        return true;
    });
    const std::uint16_t port = transfers().receiving().port();

    auto* messages = app_->findChild<TrayMessages*>();
    ASSERT_NE(messages, nullptr);
    QSignalSpy history(app_.get(), &Application::historyRequested);

    sendFrom("127.0.0.2", port, "a.txt", "refused");
    // The condition names the sender as well, so another message that happened to be up first
    // would not end the wait.
    ASSERT_TRUE(test::waitUntil([&] {
        return messages->shownOnIcon() &&
               messages->shownOnIcon()->refusedSenders == QStringList{"127.0.0.2"};
    }));
    ASSERT_NE(trayIcon(), nullptr);
    emit trayIcon()->messageClicked();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains("127.0.0.2"));
    // A refusal is no transfer: there is no history to show.
    EXPECT_EQ(history.count(), 0);

    // The same sender as before, now let in without a restart. The file refused earlier does not
    // turn up later: b.txt is the sole entry.
    sendFrom("127.0.0.2", port, "b.txt", "let in");
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(dir_ / "save" / "b.txt"); }));
    EXPECT_EQ(test::entriesOf(dir_ / "save"), std::vector<std::string>{"b.txt"});
    EXPECT_TRUE(boxes_.empty());
}

// A refusal shown together with a problem of a transfer: the click makes both offers.
TEST_F(MainWindowTest, ClickingAMergedMessageOffersTheSenderAndAsksForTheHistory)
{
    writeSettings("6001", std::to_string(test::freePort()), (dir_ / "save").string());
    create();
    std::vector<QString> questions;
    // Answers no, so asking about the second sender cannot depend on a yes to the first, and no
    // rule is changed.
    app_->findChild<ReceivingRules*>()->setQuestion([&](const QString& text) {
        questions.push_back(text);
        return false;
    });
    QSignalSpy history(app_.get(), &Application::historyRequested);
    const auto noon = std::chrono::system_clock::from_time_t(1'700'000'000);
    TrayMessage merged{TrayMessage::Level::Warning, "refused", "text", noon};
    merged.refusedSenders = {"127.0.0.2", "127.0.0.4"};

    // Sent as if from the icon, which spares the test from producing both kinds of message and
    // waiting for them to be merged.
    emit app_->findChild<TrayMessages*>()->clicked(merged);

    // One question for each sender in the message's order, while the history is asked for once,
    // from the time the message carries.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(questions[0].contains("127.0.0.2"));
    EXPECT_TRUE(questions[1].contains("127.0.0.4"));
    ASSERT_EQ(history.count(), 1);
    EXPECT_EQ(history.at(0).at(0).value<std::chrono::system_clock::time_point>(), noon);
}

TEST_F(MainWindowTest, ClickingTheMessageOfReceivedFilesAsksForTheirHistory)
{
    const std::string save = (dir_ / "save").string();
    std::filesystem::create_directories(save);
    // A port of its own: no message of the port the system chose comes first.
    writeSettings("6001", std::to_string(test::freePort()), save);
    MainWindow& window = create();
    EXPECT_EQ(trayIcon()->toolTip(),
              withDestination(QStringLiteral("Vantrope: ポート %1 で受信中 (保存先 %2)")
                                  .arg(transfers().receiving().port())
                                  .arg(QString::fromStdString(save))));
    std::vector<std::chrono::system_clock::time_point> started;
    // The start times come from the transfers themselves; the test could not know them otherwise,
    // and the click's time is compared with them.
    QObject::connect(&transfers(), &TransferService::fileReceived,
                     [&](const ReceivedFile& file) { started.push_back(file.startedAt); });
    std::vector<std::chrono::system_clock::time_point> asked;
    QObject::connect(app_.get(), &Application::historyRequested,
                     [&](std::chrono::system_clock::time_point from) { asked.push_back(from); });
    auto* messages = app_->findChild<TrayMessages*>();

    const std::uint16_t port = transfers().receiving().port();
    for (const char* name : {"a.txt", "b.txt"}) {
        ASSERT_TRUE(test::rawSendConnection(port, std::string(name) + "\r\n"));
        ASSERT_TRUE(test::rawSendConnection(port, "12345"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return messages->shownOnIcon().has_value(); }));
    ASSERT_EQ(started.size(), 2u);
    // Both files came from one address, so one message sums them up: 5 + 5 bytes give 10 B.
    EXPECT_EQ(messages->shownOnIcon()->title, "127.0.0.1 から 2 件 (10 B) を受信しました");
    emit trayIcon()->messageClicked();
    // The request starts at the earlier of the two, so that both files lie within it, whichever
    // was reported first.
    EXPECT_EQ(asked,
              std::vector<std::chrono::system_clock::time_point>{std::min(started[0], started[1])});
    // The click opens the history at those two files.
    auto* history = window.findChild<HistoryWindow*>();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    auto* table = history->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    // Two selected rows show that the selection covers the files of the message, not just the
    // first of them.
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 2);
}

TEST_F(MainWindowTest, WithOpenFolderOffTheSaveFolderIsNeverOpened)
{
    const std::string save = (dir_ / "save").string();
    std::filesystem::create_directories(save);
    test::writeFile(dir_ / "VANTROPE.ini",
                    "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=6001\nLocalPort=\nLocalDir=" +
                        save + "\n[Options]\nOpenFolder=0\n");
    create();
    std::vector<std::string> opened;
    // Recorded in the process itself, so no other program has to start and be waited for before
    // the list can be called empty.
    app_->findChild<ReceivingRules*>()->setFolderOpener(
        [&](const std::string& folder) { opened.push_back(folder); });
    // Connected after the window, so by the time it counts the window has taken the file.
    QSignalSpy received(&transfers(), &TransferService::fileReceived);
    ASSERT_TRUE(test::rawSendConnection(transfers().receiving().port(), "a.txt\r\n"));
    ASSERT_TRUE(test::rawSendConnection(transfers().receiving().port(), "a"));
    ASSERT_TRUE(test::waitUntil([&] { return received.count() == 1; }));
    EXPECT_TRUE(opened.empty());
}

// The receiver holds a name that waits for its content, and nothing on the GUI thread runs
// before the program ends.
TEST_F(MainWindowTest, EndingWhileANameWaitsForItsContentDoesNotHang)
{
    const std::string save = (dir_ / "save").string();
    std::filesystem::create_directories(save);
    writeSettings("6001", "", save);
    create();
    const ReceiveService& receiving = transfers().receiving();
    // Sends a name and never its content, so the receiver is left waiting for a second connection.
    ASSERT_TRUE(test::rawSendConnection(receiving.port(), "pending.txt\r\n"));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Asks the receiver directly and yields, where waitUntil would let the event loop run. The GUI
    // thread must have handled nothing yet when the program ends; that is the situation under
    // test.
    while (!receiving.receiver().awaitingContent(PeerAddress::fromIpv4(htonl(INADDR_LOOPBACK)))) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the name phase never ran";
        std::this_thread::yield();
    }
    // The test is that this returns: destroying the application has to end the wait for the
    // content.
    app_.reset();
}

// The settings file is read at start and written by a save, and by nothing else: receiving reads
// the save folder from the settings in memory, and each dialog's close writes the file once.
TEST_F(MainWindowTest, ReceivingReadsNoSettingsFileAndADialogCloseWritesItOnce)
{
    const std::filesystem::path save = dir_ / "save";
    std::filesystem::create_directories(save);
    writeSettings("6001", "", save.string());
    test::writeFile(dir_ / "VANTROPE.ini",
                    test::readFile(dir_ / "VANTROPE.ini") + "[Options]\nOpenFolder=0\n");
    create();
    const std::uint16_t port = transfers().receiving().port();

    // The counts belong to the process and include the start-up's own reading, so the checks
    // compare them with this snapshot and not with zero.
    const IniFileUse beforeReceiving = iniFileUse();
    constexpr int kFiles = 100;
    // A hundred files make two hundred connections, so even a rare access to the settings file
    // while receiving would show in the counts.
    for (int i = 0; i < kFiles; ++i)
        sendFrom("127.0.0.2", port, "file" + std::to_string(i) + ".txt", std::to_string(i));
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::entriesOf(save).size() == static_cast<std::size_t>(kFiles); }));
    // Makes the history still waiting in memory be written, so that its writing falls inside the
    // stretch that is measured.
    transfers().flushHistory();
    EXPECT_EQ(iniFileUse().reads, beforeReceiving.reads);
    EXPECT_EQ(iniFileUse().writes, beforeReceiving.writes);

    struct Case
    {
        const char* name;
        std::function<void()> close;
    };
    // The two dialogs save by different ways, closing the window and pressing OK, and each changes
    // a value, so there is something to write.
    const Case cases[] = {
        {"the settings dialog",
         [this] {
             app_->settingsDialog().show();
             app_->settingsDialog().findChild<QLineEdit*>("remotePortEdit")->setText("6002");
             app_->settingsDialog().close();
         }},
        {"the receiving options",
         [this] {
             ReceiveOptionsDialog* options = app_->settingsDialog().receiveOptionsDialog();
             options->show();
             options->findChild<QLineEdit*>("reserveEdit")->setText("0");
             QTest::mouseClick(options->findChild<QPushButton*>("okButton"), Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so the second does not count the first one's save.
        const IniFileUse before = iniFileUse();
        c.close();
        EXPECT_EQ(iniFileUse().writes, before.writes + 1);
        // The write itself reads the file, to keep what others wrote into it; nothing else does.
        EXPECT_EQ(iniFileUse().reads, before.reads + 1);
    }
    // Both changes have to be there at the end: the second dialog's save must not bring back the
    // port from before the first.
    EXPECT_EQ(app_->settings().current().settings.remotePort, "6002");
    EXPECT_EQ(app_->settings().current().options.reserveMiB, 0u);
    EXPECT_TRUE(boxes_.empty());
}

} // namespace
} // namespace vantrope

namespace vantrope {
namespace {

// Files picked in the chooser go where a drop would; a peer chosen in 送信先 becomes the
// destination of the next drop, and the submenu marks it.
TEST_F(MainWindowTest, TheChooserSendsAndTheDestinationSubmenuSwitchesThePeer)
{
    test::RecordingPeer first;
    test::RecordingPeer second;
    const std::string one = std::to_string(first.port());
    const std::string two = std::to_string(second.port());
    test::writeFile(dir_ / "VANTROPE.ini",
                    "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=" + one +
                        "\nLocalPort=\nLocalDir=\n[Peers]\nCount=2\nName1=first\nHost1=127.0.0.1\n"
                        "Port1=" +
                        one + "\nName2=second\nHost2=127.0.0.1\nPort2=" + two + "\n");
    // Each file holds its own name, which lets the received bytes tell which file they came from;
    // the 5 B expected later is the length of "c.txt".
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        test::writeFile(dir_ / name, name);
    create();
    std::vector<SendChoice> asked;
    // Takes the place of the file dialog and returns two paths at once. The recorded choice shows
    // that the item asked for files and not for a folder.
    app_->setSendChooser([&](QWidget*, SendChoice choice) {
        asked.push_back(choice);
        return std::vector<std::string>{(dir_ / "a.txt").string(), (dir_ / "b.txt").string()};
    });
    child<QAction>("sendFilesAction")->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return !app_->dropSender()->busy(); }));
    EXPECT_EQ(asked, std::vector<SendChoice>{SendChoice::Files});

    auto* destinations = child<QMenu>("trayDestinationMenu");
    // Emitted by hand because the menu is never really opened here; the entries and their marks
    // are looked at after it, as a user would see them.
    emit destinations->aboutToShow();
    EXPECT_TRUE(child<QAction>("trayDestination1")->isChecked());
    EXPECT_FALSE(child<QAction>("trayDestination2")->isChecked());
    // Choosing an entry changes the settings right away, so the next drop goes there without the
    // settings dialog.
    child<QAction>("trayDestination2")->trigger();
    EXPECT_EQ(app_->settings().current().settings.remotePort, two);
    emit destinations->aboutToShow();
    EXPECT_TRUE(child<QAction>("trayDestination2")->isChecked());
    // The tooltip and the sent message name the peer as the user saved it.
    EXPECT_TRUE(trayIcon()->toolTip().endsWith(
        QString::fromStdString("\n送信先: second (127.0.0.1、ポート " + two + ")")))
        << trayIcon()->toolTip().toStdString();

    // The signal the window gives after a drop, sent directly; how a drag becomes this signal is
    // covered by the drop tests above.
    emit app_->window().filesDropped({(dir_ / "c.txt").string()});
    ASSERT_TRUE(test::waitUntil([&] { return !app_->dropSender()->busy(); }));
    auto* messages = app_->findChild<TrayMessages*>();
    // The message may come merged with those still waiting for their turn on the icon.
    const QString sent = "second に 1 件 (5 B) を送信しました";
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const auto& shown = messages->shownOnIcon();
            return shown && (shown->title == sent || shown->text.contains(sent));
        },
        30000));
    std::vector<std::string> toFirst;
    // Ends the recording and hands over the connections in the order they came. The first peer
    // must have the chooser's two files and nothing of the later drop.
    for (const auto& connection : first.finish())
        toFirst.push_back(connection.bytes);
    EXPECT_EQ(toFirst, (std::vector<std::string>{"a.txt\r\n", "a.txt", "b.txt\r\n", "b.txt"}));
    std::vector<std::string> toSecond;
    for (const auto& connection : second.finish())
        toSecond.push_back(connection.bytes);
    EXPECT_EQ(toSecond, (std::vector<std::string>{"c.txt\r\n", "c.txt"}));
}

// The peers list of the settings dialog makes the destination when the dialog closes, and its
// edits reach the 送信先 submenu through the same save.
TEST_F(MainWindowTest, TheSettingsDialogsPeersListSwitchesThePeerAndTheSubmenuFollows)
{
    test::RecordingPeer first;
    test::RecordingPeer second;
    const std::string one = std::to_string(first.port());
    const std::string two = std::to_string(second.port());
    test::writeFile(dir_ / "VANTROPE.ini",
                    "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=" + one +
                        "\nLocalPort=\nLocalDir=\n[Peers]\nCount=2\nName1=first\nHost1=127.0.0.1\n"
                        "Port1=" +
                        one + "\nName2=second\nHost2=127.0.0.1\nPort2=" + two + "\n");
    test::writeFile(dir_ / "c.txt", "c.txt");
    create();
    SettingsDialog& dialog = app_->settingsDialog();
    // Answers the dialog that asks for a new peer's name, address and port, so adding one needs no
    // typing. This peer is never sent to.
    dialog.setPeerQuestion([](QWidget*, const QString&, const SavedPeer&, bool) {
        return std::optional<SavedPeer>(SavedPeer{"win", "10.0.0.30", "50000"});
    });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* list = dialog.findChild<QListWidget*>("peersList");
    ASSERT_EQ(list->count(), 2);
    // The second row is clicked at its middle, as by a user; calling a setter could skip what the
    // list does on a click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    // Comes after the selection on purpose: adding "win" must not make it the destination in place
    // of the row that was clicked.
    dialog.findChild<QPushButton*>("addPeerByAddressButton")->click();
    // The choice and the new entry are both saved by this close, which is why the submenu is
    // looked at after it.
    dialog.close();

    auto* destinations = child<QMenu>("trayDestinationMenu");
    emit destinations->aboutToShow();
    EXPECT_FALSE(child<QAction>("trayDestination1")->isChecked());
    EXPECT_TRUE(child<QAction>("trayDestination2")->isChecked());
    ASSERT_NE(child<QAction>("trayDestination3"), nullptr);
    EXPECT_EQ(child<QAction>("trayDestination3")->text(), "win 10.0.0.30:50000");

    emit app_->window().filesDropped({(dir_ / "c.txt").string()});
    ASSERT_TRUE(test::waitUntil([&] { return !app_->dropSender()->busy(); }));
    // The first peer was the destination at start-up, so a drop that ignored the dialog would have
    // ended up there.
    EXPECT_TRUE(first.finish().empty());
    std::vector<std::string> toSecond;
    for (const auto& connection : second.finish())
        toSecond.push_back(connection.bytes);
    EXPECT_EQ(toSecond, (std::vector<std::string>{"c.txt\r\n", "c.txt"}));
}

} // namespace
} // namespace vantrope
