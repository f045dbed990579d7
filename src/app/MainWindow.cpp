/*
 * Joins the transfers, the settings, the tray and the menus behind one small window. The
 * constructor builds the widgets and helpers first, connects the transfer signals to them, then
 * applies the settings, and only after that follows later changes. Transfer events become tray
 * messages, and a click on such a message leads back to the sender offers and the history window.
 * Dropped files pass through sendFiles() to DropProgress, whose state feeds the cancel action and
 * the icon's tip. The tray icon may be missing at any time, so code that uses it checks for null
 * first or runs only from the icon's own signal.
 */
#include "app/MainWindow.h"

#include "app/AutostartEntryFile.h"
#include "app/BevelPanel.h"
#include "app/DropProgress.h"
#include "app/ErrorDisplay.h"
#include "app/FirstStart.h"
#include "app/FolderOpening.h"
#include "app/HistoryWindow.h"
#include "app/ListenerMessages.h"
#include "app/MenuShortcutFilter.h"
#include "app/MenuShortcuts.h"
#include "app/Pictures.h"
#include "app/ReceiveMessages.h"
#include "app/ReceivingRules.h"
#include "app/SendMessages.h"
#include "app/SettingsDialog.h"
#include "app/TransferService.h"
#include "app/TrayMessages.h"
#include "app/TrayPresence.h"
#include "app/settings/SettingsModel.h"
#include "config/Autostart.h"
#include "config/SettingsLocation.h"
#include "history/HistoryLocation.h"
#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"
#include "transfer/PrintableText.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

namespace vantrope {

namespace {

// Exactly the panel of createPanel() with a margin of 8 on each side: 8 + 146 + 8 = 162 wide and 8
// + 101 + 8 = 117 high. Change the two together.
constexpr QSize kClientSize(162, 117);
const QColor kWindowColour(203, 232, 239); // 15722699

// The folder that the receiver put the file into: its path is the folder, "/" and the name.
std::string folderOf(const ReceivedFile& file)
{
    // Cuts the name and the slash before it. "/srv/in/a.txt" has 13 characters and "a.txt" has 5,
    // so the cut is at 13 - 6 = 7 and leaves "/srv/in". The sizes are unsigned, so std::min keeps
    // a path shorter than the name from wrapping round; the result is then empty.
    const std::size_t cut = file.path.size() - std::min(file.path.size(), file.name.size() + 1);
    return file.path.substr(0, cut);
}

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed pixel layout
// whatever the screen's DPI. The hint steers Qt to a similar font where the family is not
// installed.
QFont pixelFont(const QString& family, int pixels, QFont::StyleHint fallback)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setStyleHint(fallback);
    return font;
}

// Returns the action it was given, so that a call can wrap addAction() and still be assigned.
QAction* named(QAction* action, const char* name)
{
    action->setObjectName(QLatin1String(name));
    return action;
}

// QMenuBar::addMenu() does not take ownership of a menu, so the bar is made its parent here. The
// object name goes on the menu's action, not on the menu itself.
QMenu* submenu(QMenuBar* bar, const QString& caption, const char* name)
{
    auto* menu = new QMenu(caption, bar);
    named(menu->menuAction(), name);
    bar->addMenu(menu);
    return menu;
}

} // namespace

// The notifier's callbacks look up receivingRules_ and trayMessages_ when they are called, not
// when they are built. Both are still null here and must be set before the first received file is
// handled.
MainWindow::MainWindow(TransferService& transfers, SettingsModel& settings, QWidget* parent)
    : QMainWindow(parent), transfers_(transfers), settings_(settings),
      // The notifier opens the save folder once per burst of files, not after each one.
      receiveNotifier_(
          [this](const std::string& folder) { receivingRules_->openSaveFolder(folder); },
          [this](TrayMessage message) { showTrayMessage(std::move(message)); })
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Vantrope"));
    setWindowIcon(applicationIcon());
    setFont(pixelFont(QStringLiteral("Tahoma"), 11, QFont::SansSerif));

    // The menus come first, as createPanel() connects DropProgress to cancelSendAction_.
    createMenus();
    createPanel();
    // The client area lies below the menu bar, however tall the bar lays itself out.
    resize(kClientSize.width(),
           kClientSize.height() + std::max(menuBar()->heightForWidth(kClientSize.width()),
                                           menuBar()->sizeHint().height()));

    trayMessages_ = new TrayMessages(this);
    connect(trayMessages_, &TrayMessages::clicked, this, &MainWindow::trayMessageClicked);
    connect(this, &MainWindow::historyRequested, this, &MainWindow::showHistory);
    connect(&transfers_, &TransferService::fileReceived, this,
            [this](const ReceivedFile& file, TransferService::Clock::time_point at) {
                receiveNotifier_.fileReceived(
                    {folderOf(file), file.name, file.peer, file.bytes, file.startedAt}, at);
            });
    connect(&transfers_, &TransferService::receiveProblem, this, &MainWindow::showReceiveProblem);
    connect(&transfers_, &TransferService::dropSent, this,
            [this](const SentDrop& drop) { showTrayMessage(sentDropMessage(drop)); });
    connect(&transfers_, &TransferService::listeningChanged, this, &MainWindow::updateToolTip);
    connect(&transfers_, &TransferService::historyUnusable, this, &MainWindow::showHistoryUnusable);

    receivingRules_ = new ReceivingRules(
        transfers_, settings_, [this](TrayMessage message) { showTrayMessage(std::move(message)); },
        this);
    connect(&transfers_, &TransferService::senderRefused, receivingRules_,
            &ReceivingRules::senderRefused);

    // Every folder and file the program opens goes through one opener, which says when the
    // desktop could not open it.
    folderOpening_ = new FolderOpening(this);
    connect(folderOpening_, &FolderOpening::failed, this, [this](const QString& text) {
        showTrayMessage({TrayMessage::Level::Warning, {}, text});
    });
    // Needs folderOpening_ to be set already: the opener captures the pointer's value at this
    // moment, and one taken earlier would do nothing for good.
    trayMessages_->setFolderOpener(openerForFolders());
    receivingRules_->setFolderOpener(openerForFolders());

    // Comes after the connections above, so that what the transfers report while they start to
    // listen finds its receivers. The settings signal is connected only afterwards, so start-up is
    // not run through settingsChanged() as well.
    applyStartUpSettings();
    connect(&settings_, &SettingsModel::changed, this, &MainWindow::settingsChanged);
}

MainWindow::~MainWindow() = default;

void MainWindow::createMenus()
{
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    // The three items must fit the narrow window in one row, as Qt does not wrap a menu bar.
    bar->setStyleSheet(QStringLiteral("QMenuBar { spacing: 0px; } QMenuBar::item { padding: "
                                      "2px 3px; background: transparent; }"));
    setMenuBar(bar);

    fileMenu_ = submenu(bar, tr("ファイル(&F)"), "fileMenu");
    settingsAction_ = named(fileMenu_->addAction(tr("設定(&S)")), "settingsAction");
    cancelSendAction_ = named(fileMenu_->addAction(tr("送信中止(&C)")), "cancelSendAction");
    // Nothing is being sent yet; from here on DropProgress::busyChanged switches the action.
    cancelSendAction_->setEnabled(false);
    quitAction_ = named(fileMenu_->addAction(tr("終了(&X)")), "quitAction");
    // The second argument tells translators this 表示 from the tray menu's: here it heads a menu,
    // there it shows the window.
    viewMenu_ = submenu(bar, tr("表示", "menu bar"), "viewMenu");
    hideAction_ = named(viewMenu_->addAction(tr("隠す(&H)")), "hideAction");
    historyAction_ = named(viewMenu_->addAction(tr("履歴(&R)")), "historyAction");
    aboutAction_ = named(bar->addAction(tr("ヘルプ(&H)")), "aboutAction");

    setMenuShortcut(fileMenu_->menuAction(), QKeySequence(Qt::CTRL | Qt::Key_F), false);
    setMenuShortcut(settingsAction_, QKeySequence(Qt::CTRL | Qt::Key_S));
    setMenuShortcut(cancelSendAction_, QKeySequence(Qt::Key_Escape));
    setMenuShortcut(quitAction_, QKeySequence(Qt::CTRL | Qt::Key_X));
    setMenuShortcut(hideAction_, QKeySequence(Qt::CTRL | Qt::Key_H));
    setMenuShortcut(aboutAction_, QKeySequence(Qt::CTRL | Qt::Key_H), false);
    new MenuShortcutFilter(this, bar);

    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("trayMenu"));
    QAction* trayShow = named(trayMenu_->addAction(tr("表示", "tray menu")), "trayShowAction");
    QAction* trayHistory = named(trayMenu_->addAction(tr("履歴(&R)")), "trayHistoryAction");
    QAction* traySettings = named(trayMenu_->addAction(tr("設定(&S)")), "traySettingsAction");
    QAction* trayQuit = named(trayMenu_->addAction(tr("終了(&X)")), "trayQuitAction");

    connect(settingsAction_, &QAction::triggered, this, &MainWindow::openSettings);
    // Both quit actions go through close(), so that closeEvent() runs and emits closed(). Qt sends
    // the close event to a hidden window too, so this also works from the tray.
    connect(quitAction_, &QAction::triggered, this, &MainWindow::close);
    connect(hideAction_, &QAction::triggered, this, &MainWindow::hideWindow);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::openAbout);
    connect(trayShow, &QAction::triggered, this, &MainWindow::showWindow);
    // The lambda drops the bool that triggered() carries, so showHistory() runs with its default
    // argument and no start time.
    connect(historyAction_, &QAction::triggered, this, [this] { showHistory(); });
    connect(trayHistory, &QAction::triggered, this, [this] { showHistory(); });
    connect(traySettings, &QAction::triggered, this, &MainWindow::openSettings);
    connect(trayQuit, &QAction::triggered, this, &MainWindow::close);
}

void MainWindow::createPanel()
{
    auto* client = new QWidget(this);
    QPalette clientPalette = client->palette();
    clientPalette.setColor(QPalette::Window, kWindowColour);
    client->setPalette(clientPalette);
    // A plain child widget does not paint its palette's background by itself; without this the
    // window colour set above would not show.
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    panel_ = new BevelPanel(client);
    panel_->setObjectName(QStringLiteral("panel"));
    panel_->setGeometry(8, 8, 146, 101);
    panel_->setBackgroundRole(QPalette::Button);
    QPalette panelPalette = panel_->palette();
    // Both text roles are set, as the role a widget draws its text with depends on its background
    // role.
    panelPalette.setColor(QPalette::WindowText, Qt::red);
    panelPalette.setColor(QPalette::ButtonText, Qt::red);
    panel_->setPalette(panelPalette);
    panel_->setFont(pixelFont(QStringLiteral("Times New Roman"), 53, QFont::Serif));
    panel_->setText(QStringLiteral("LS"));
    // Worded when it is asked for, as the destination may have changed in the file meanwhile.
    panel_->installEventFilter(this);

    // Made before start-up, as updateToolTip() reads its progress line as soon as there is an
    // icon.
    dropProgress_ = new DropProgress(
        transfers_, panel_, [this] { hideWindow(); }, this);
    connect(dropProgress_, &DropProgress::busyChanged, cancelSendAction_, &QAction::setEnabled);
    connect(dropProgress_, &DropProgress::progressLineChanged, this, &MainWindow::updateToolTip);
    connect(cancelSendAction_, &QAction::triggered, dropProgress_, &DropProgress::cancel);
}

void MainWindow::setSettingsDialog(SettingsDialog* dialog)
{
    // Held in a QPointer, so a dialog destroyed elsewhere reads as null in openSettings() instead
    // of dangling.
    settingsDialog_ = dialog;
    if (!dialog)
        return;
    // The dialog gets a function rather than a number, as the port can change with each listen. 0
    // stands for not listening.
    dialog->setListeningPort([this]() -> std::uint16_t {
        return transfers_.receiving().isListening() ? transfers_.receiving().port() : 0;
    });
}

void MainWindow::setAboutDialog(QDialog* dialog)
{
    aboutDialog_ = dialog;
}

void MainWindow::applyStartUpSettings()
{
    handleErrors([this] {
        setAcceptDrops(true);
        // Nobody outside the allow list gets in, not even in the first moment of listening.
        receivingRules_->apply();
        // A first start has nothing to listen on yet; the settings dialog comes first.
        if (!settingsFileExists())
            return;
        const Settings& settings = settings_.current().settings;
        // Set before the listen and the tray icon, because the icon's first tip is already built
        // from it.
        saveFolder_ = settings.localDir;
        const ReceiveService::Listening outcome = transfers_.listen(settings.localPort);
        startTrayPresence();
        // No box at start-up: a refused port is told in a tray message only.
        reportListening(outcome, false);
        receivingRules_->reportProblems();
        // Autostart= may have been written by hand or by an older version without the entry.
        const QString autostartFailure =
            AutostartEntryFile::follow(receivingRules_->options().autostart);
        if (!autostartFailure.isEmpty())
            showTrayMessage({TrayMessage::Level::Warning, {}, autostartFailure});
    });
}

void MainWindow::startTrayPresence()
{
    // Start-up and every change of LocalPort come through here, so a second call must not make a
    // second icon. A non-null trayPresence_ is also what startUpComplete() reports.
    if (trayPresence_)
        return;
    // Adds the icon, or shows the window while the desktop has no tray.
    trayPresence_ = new TrayPresence(
        *this, *trayMenu_,
        [this] {
            // trayIcon_ has to be assigned before updateToolTip(), which does nothing while it is
            // null.
            trayIcon_ = new QSystemTrayIcon(applicationIcon(), this);
            trayIcon_->setObjectName(QStringLiteral("trayIcon"));
            trayMessages_->setTrayIcon(trayIcon_);
            updateToolTip();
            connect(trayIcon_, &QSystemTrayIcon::activated, this, &MainWindow::trayActivated);
            return trayIcon_;
        },
        this);
}

// The tip is refreshed even when there is no text to show. For example, Kept gives an empty text
// and ends after the tip, while Refused with inBox set posts a warning to the tray and then opens
// the box.
void MainWindow::reportListening(ReceiveService::Listening outcome, bool inBox)
{
    updateToolTip();
    const QString text = listeningText(transfers_.receiving(), outcome);
    if (text.isEmpty())
        return;
    const bool refused = outcome == ReceiveService::Listening::Refused;
    showTrayMessage(
        {refused ? TrayMessage::Level::Warning : TrayMessage::Level::Information, {}, text});
    if (refused && inBox)
        showMessageBox(QMessageBox::Critical, QString::fromStdString(applicationTitle()), text);
}

void MainWindow::updateToolTip()
{
    // An icon exists only after createPanel() has run, so this check covers dropProgress_ too.
    // Signals that arrive before the icon are simply not shown; the icon asks for its tip when it
    // is made.
    if (trayIcon_)
        trayIcon_->setToolTip(trayToolTip(
            trayState(transfers_.receiving(), saveFolder_, dropProgress_->progressLine())));
}

// Handles each changed key by itself, with LocalPort last because its check returns early. A
// change of LocalDir alone therefore renews the folder and the tip but leaves the listener
// untouched.
void MainWindow::settingsChanged(SettingKeys what)
{
    const Settings& settings = settings_.current().settings;
    if (what.has(SettingKey::LocalDir)) {
        saveFolder_ = settings.localDir;
        updateToolTip();
    }
    if (what.has(SettingKey::Autostart))
        followAutostart();
    if (!what.has(SettingKey::LocalPort))
        return;
    handleErrors([&] {
        const ReceiveService::Listening outcome = transfers_.listen(settings.localPort);
        // Does nothing if the tray was set up at start. Otherwise this is where a first start, or
        // one stopped by its port text, is completed.
        startTrayPresence();
        reportListening(outcome, true);
        // Start-up may have stopped before it told them.
        receivingRules_->reportProblems();
    });
}

void MainWindow::followAutostart()
{
    // The options dialog has set the entry already; this is for an edit of the file.
    const bool wanted = settings_.current().options.autostart;
    // Caught here rather than left to the caller, so that a login entry that cannot be written
    // does not keep settingsChanged() from going on to the port.
    try {
        if (wanted != autostartEnabled())
            setAutostart(wanted);
    } catch (const Exception& error) {
        showTrayMessage({TrayMessage::Level::Warning,
                         {},
                         (wanted ? tr("ログイン時の起動を設定できません: %1")
                                 : tr("ログイン時の起動を解除できません: %1"))
                             .arg(QString::fromUtf8(error.what()))});
    }
}

void MainWindow::announceRunning()
{
    // The wording depends on whether an icon can really be seen: a null icon and a hidden one
    // count the same.
    showTrayMessage({TrayMessage::Level::Information,
                     {},
                     runningText(trayIcon_ && trayIcon_->isVisible(), transfers_.receiving())});
}

void MainWindow::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Under X11, Qt reports a left press as Trigger and a right press as Context.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        showWindow();
        break;
    case QSystemTrayIcon::Context:
        // The icon carries the tray menu as its context menu, which the tray shows itself.
        if (!trayIcon_->contextMenu())
            showTrayMenu();
        break;
    // Other activations, such as a double or middle click, are ignored on purpose of this switch:
    // only the two above act.
    default:
        break;
    }
}

void MainWindow::showTrayMenu()
{
    trayMenu_->popup(QCursor::pos());
}

void MainWindow::showWindow()
{
    // A window the window manager has minimized is still visible to Qt, and show() alone would
    // leave it iconic.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    // show() alone need not bring a window that is already visible to the front or give it the
    // keyboard, hence the two calls after it.
    show();
    raise();
    activateWindow();
}

void MainWindow::showReceiveProblem(const ReceiveProblem& problem)
{
    const ReceiveMessage message = receiveProblemMessage(problem);
    // A problem that came before any content has no start of its own: it happened now.
    const auto since = problem.startedAt == std::chrono::system_clock::time_point{}
                           ? std::chrono::system_clock::now()
                           : problem.startedAt;
    // The time travels with the message: a click on it makes trayMessageClicked() ask for the
    // history from that moment on.
    showTrayMessage({TrayMessage::Level::Warning, message.title, message.text, since});
}

void MainWindow::showHistoryUnusable(const QString& reason)
{
    // Carries no start time, so a click on this message does not open the history that could not
    // be written.
    showTrayMessage({TrayMessage::Level::Warning,
                     {},
                     tr("転送の履歴を記録できません。転送はそのまま続けます。\n%1").arg(reason)});
}

void MainWindow::showHistory(HistoryEntry::Time from)
{
    // Made on first use and then kept for the life of this window, so the history path is looked
    // up just once. Later calls only choose the rows.
    if (!historyWindow_) {
        historyWindow_ = new HistoryWindow(transfers_, historyPath(), this);
        historyWindow_->setOpener(openerForFolders());
    }
    historyWindow_->showRows(from);
}

void MainWindow::openSettings()
{
    if (!settingsDialog_)
        return;
    // What the dialog saves reaches everything that follows the settings.
    settingsDialog_->exec();
}

void MainWindow::openAbout()
{
    if (aboutDialog_)
        aboutDialog_->exec();
}

void MainWindow::hideWindow()
{
    // Before start-up is complete there is no TrayPresence to decide how to hide, so the window
    // hides itself directly.
    if (trayPresence_)
        trayPresence_->hideWindow();
    else
        hide();
}

std::function<void(const std::string&)> MainWindow::openerForFolders()
{
    // The returned function is handed to other objects and may be called late. The QPointer turns
    // a call after the opener's destruction into one that does nothing.
    return [opening = QPointer<FolderOpening>(folderOpening_)](const std::string& path) {
        if (opening)
            opening->open(path);
    };
}

void MainWindow::showTrayMessage(TrayMessage message)
{
    trayMessages_->post(std::move(message));
}

void MainWindow::trayMessageClicked(const TrayMessage& message)
{
    // A message can carry senders, a start time, both or neither. The offers come before the
    // history request, and a message with neither makes the click do nothing.
    for (const QString& sender : message.refusedSenders)
        receivingRules_->offerToAllow(sender);
    if (message.since)
        emit historyRequested(*message.since);
}

void MainWindow::sendFiles(const std::vector<std::string>& paths)
{
    // The paths are not kept on this branch: after the destination has been set, the files must be
    // dropped again.
    if (settings_.current().settings.remoteHost.empty()) {
        // Queued, as a drop's source waits until its drop event returns.
        QMetaObject::invokeMethod(
            this,
            [this] {
                showMessageBox(QMessageBox::Warning, QString::fromStdString(applicationTitle()),
                               tr("送信先が設定されていません"));
                // Runs after the message box call has returned, so the user reads the reason
                // before the settings appear.
                openSettings();
            },
            Qt::QueuedConnection);
        return;
    }
    dropProgress_->send(paths);
}

QString MainWindow::panelToolTip() const
{
    // Read afresh at each call. Host and port are filled in by one arg() call with two arguments,
    // so a "%2" inside the host text stays as it is and is not replaced by the port.
    const Settings& destination = settings_.current().settings;
    if (destination.remoteHost.empty())
        return tr(
            "ここにファイルやフォルダをドロップすると送信します。送信先はまだ設定されていません"
            "(ファイル → 設定)");
    return tr("ここにファイルやフォルダをドロップすると %1 (ポート %2) に送信します。"
              "フォルダは ZIP にまとめて送ります")
        .arg(QString::fromStdString(printableText(destination.remoteHost)),
             QString::fromStdString(printableText(destination.remotePort)));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Sets the text just before the panel handles this same event. The event is then passed on,
    // not consumed, or the panel would never show the tip.
    if (watched == panel_ && event->type() == QEvent::ToolTip)
        panel_->setToolTip(panelToolTip());
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The base class decides first whether the close is accepted; closed() ends the program and
    // must not be emitted for a refused close.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // Uses the event's position instead of the pointer's, as a context menu can also be asked for
    // from the keyboard.
    trayMenu_->popup(event->globalPos());
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // One local file among the URLs is enough to take the drag; dropEvent() leaves out the rest.
    // Without acceptance here Qt delivers no drop at all.
    if (std::any_of(urls.begin(), urls.end(), std::mem_fn(&QUrl::isLocalFile)))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths;
    // Keeps the order of the drop and skips URLs that are not local. encodeName() gives the bytes
    // the file system uses for the name, which is what the sending side needs to open the file.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    if (paths.empty()) {
        // The window took the drag for its files, but their list is read from the source only
        // now: a source that has gone or does not answer gives none, and the drop must not
        // vanish unsaid. Queued, as a modal box here would hold the source until it closed.
        QMetaObject::invokeMethod(
            this,
            [] {
                showError(Exception(tr("ドラッグ元からファイルの一覧を受け取れなかったため、"
                                       "何も送信していません")
                                        .toStdString()));
            },
            Qt::QueuedConnection);
        return;
    }
    // The source gets its answer before sending begins, and sendFiles() defers its own message box
    // for the same reason.
    event->acceptProposedAction();
    sendFiles(paths);
}

} // namespace vantrope
