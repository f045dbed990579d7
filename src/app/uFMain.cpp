#include "app/uFMain.h"

#include "app/DesktopNotification.h"
#include "app/DropProgress.h"
#include "app/ErrorDisplay.h"
#include "app/MenuShortcuts.h"
#include "app/Pictures.h"
#include "app/ReceiveMessages.h"
#include "app/SettingsFile.h"
#include "app/TPanel.h"
#include "app/TrayPresence.h"
#include "app/uFParam.h"
#include "platform/ExecutablePath.h"
#include "platform/FolderOpener.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <string>

namespace vantrope {

namespace {

constexpr QSize kClientSize(162, 117);
const QColor kWindowColour(203, 232, 239); // 15722699

// The folder that the receiver put the file into: its path is the folder, "/" and the name.
std::string folderOf(const ReceivedFile& file)
{
    const std::size_t cut = file.path.size() - std::min(file.path.size(), file.name.size() + 1);
    return file.path.substr(0, cut);
}

// The notifier opens the save folder once per burst of files, not after each one.
ReceiverHooks receiverHooks(TfrmMain* window, ReceiveNotifier& notifier)
{
    ReceiverHooks hooks;
    hooks.saveFolder = [] { return readSettings().localDir; };
    hooks.fileReceived = [&notifier](const ReceivedFile& file) {
        notifier.fileReceived(folderOf(file), file.name);
    };
    // Handler threads must not open a modal box: the problem goes to the tray, queued.
    hooks.problem = [window](const ReceiveProblem& problem) {
        QMetaObject::invokeMethod(
            window, [window, problem] { window->showReceiveProblem(problem); },
            Qt::QueuedConnection);
    };
    return hooks;
}

QFont pixelFont(const QString& family, int pixels, QFont::StyleHint fallback)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setStyleHint(fallback);
    return font;
}

QAction* named(QAction* action, const char* name)
{
    action->setObjectName(QLatin1String(name));
    return action;
}

QMenu* submenu(QMenuBar* bar, const QString& caption, const char* name)
{
    auto* menu = new QMenu(caption, bar);
    named(menu->menuAction(), name);
    bar->addMenu(menu);
    return menu;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent), FReceiveNotifier([](const std::string& folder) { openFolder(folder); },
                                            [this](const QString& title, const QString& text) {
                                                showTrayMessage(title, text);
                                            }),
      FReceiver(receiverHooks(this, FReceiveNotifier)), FListener(FReceiver)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vantrope"));
    setWindowIcon(applicationIcon());
    setFont(pixelFont(QStringLiteral("Tahoma"), 11, QFont::SansSerif));

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // The three items must fit the narrow window in one row, as Qt does not wrap a menu bar.
    MainMenu1->setStyleSheet(QStringLiteral("QMenuBar { spacing: 0px; } QMenuBar::item { padding: "
                                            "2px 3px; background: transparent; }"));
    setMenuBar(MainMenu1);

    QMenu* fileMenu = submenu(MainMenu1, QStringLiteral("ファイル(&F)"), "F1");
    F1 = fileMenu->menuAction();
    S1 = named(fileMenu->addAction(QStringLiteral("設定(&S)")), "S1");
    FCancelSend = named(fileMenu->addAction(QStringLiteral("送信中止(&C)")), "FCancelSend");
    FCancelSend->setEnabled(false);
    X1 = named(fileMenu->addAction(QStringLiteral("終了(&X)")), "X1");
    QMenu* viewMenu = submenu(MainMenu1, QStringLiteral("表示"), "N1");
    N1 = viewMenu->menuAction();
    H2 = named(viewMenu->addAction(QStringLiteral("隠す(&H)")), "H2");
    H1 = named(MainMenu1->addAction(QStringLiteral("ヘルプ(&H)")), "H1");

    setMenuShortcut(F1, QKeySequence(Qt::CTRL | Qt::Key_F), false);
    setMenuShortcut(S1, QKeySequence(Qt::CTRL | Qt::Key_S));
    setMenuShortcut(FCancelSend, QKeySequence(Qt::Key_Escape));
    setMenuShortcut(X1, QKeySequence(Qt::CTRL | Qt::Key_X));
    setMenuShortcut(H2, QKeySequence(Qt::CTRL | Qt::Key_H));
    setMenuShortcut(H1, QKeySequence(Qt::CTRL | Qt::Key_H), false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N2 = named(PopupMenu1->addAction(QStringLiteral("表示")), "N2");
    FTraySettings = named(PopupMenu1->addAction(QStringLiteral("設定(&S)")), "FTraySettings");
    FTrayExit = named(PopupMenu1->addAction(QStringLiteral("終了(&X)")), "FTrayExit");

    auto* client = new QWidget(this);
    QPalette clientPalette = client->palette();
    clientPalette.setColor(QPalette::Window, kWindowColour);
    client->setPalette(clientPalette);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    Panel1 = new TPanel(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 146, 101);
    Panel1->setBackgroundRole(QPalette::Button);
    QPalette panelPalette = Panel1->palette();
    panelPalette.setColor(QPalette::WindowText, Qt::red);
    panelPalette.setColor(QPalette::ButtonText, Qt::red);
    Panel1->setPalette(panelPalette);
    Panel1->setFont(pixelFont(QStringLiteral("Times New Roman"), 53, QFont::Serif));
    Panel1->setText(QStringLiteral("LS"));

    FDropProgress = new DropProgress(
        Panel1, [this] { hideWindow(); }, this);
    connect(FDropProgress, &DropProgress::busyChanged, FCancelSend, &QAction::setEnabled);
    connect(FDropProgress, &DropProgress::busyChanged, this, [this](bool busy) {
        if (!busy)
            updateToolTip();
    });
    connect(FCancelSend, &QAction::triggered, FDropProgress, &DropProgress::cancel);

    // The client area lies below the menu bar, however tall the bar lays itself out.
    resize(kClientSize.width(),
           kClientSize.height() + std::max(MainMenu1->heightForWidth(kClientSize.width()),
                                           MainMenu1->sizeHint().height()));

    connect(S1, &QAction::triggered, this, &TfrmMain::S1Click);
    connect(X1, &QAction::triggered, this, &TfrmMain::X1Click);
    connect(H2, &QAction::triggered, this, &TfrmMain::H2Click);
    connect(H1, &QAction::triggered, this, &TfrmMain::H1Click);
    connect(N2, &QAction::triggered, this, &TfrmMain::showWindow);
    connect(FTraySettings, &QAction::triggered, this, &TfrmMain::S1Click);
    connect(FTrayExit, &QAction::triggered, this, &TfrmMain::X1Click);

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
    // Handler threads first, then the receiver.
    FListener.stop();
}

void TfrmMain::setParamDialog(TfrmParam* dialog)
{
    FParamDialog = dialog;
}

void TfrmMain::setAboutBox(QDialog* aboutBox)
{
    FAboutBox = aboutBox;
}

void TfrmMain::FormCreate()
{
    handleErrors([this] {
        setAcceptDrops(true);
        std::string localPort;
        {
            const Settings settings = readSettings();
            TcpClient1.setRemoteHost(settings.remoteHost);
            TcpClient1.setRemotePort(settings.remotePort);
            localPort = settings.localPort;
        }
        // A port text that is no number raises here, and start-up stops before the tray icon;
        // the program then leads the user to the settings dialog.
        const ListenerControl::Outcome outcome = FListener.apply(localPort);

        startTrayPresence();
        reportListener(outcome, false);
    });
}

void TfrmMain::startTrayPresence()
{
    if (FTrayPresence)
        return;
    // Adds the icon, or shows the window while the desktop has no tray.
    FTrayPresence = new TrayPresence(
        *this, *PopupMenu1,
        [this] {
            FTrayIcon = new QSystemTrayIcon(applicationIcon(), this);
            FTrayIcon->setObjectName(QStringLiteral("FTrayIcon"));
            FTrayIcon->setToolTip(FListener.toolTip());
            FDropProgress->setTrayIcon(FTrayIcon);
            connect(FTrayIcon, &QSystemTrayIcon::activated, this, &TfrmMain::trayActivated);
            return FTrayIcon;
        },
        this);
}

void TfrmMain::reportListener(ListenerControl::Outcome outcome, bool inBox)
{
    updateToolTip();
    const QString text = FListener.outcomeText(outcome);
    if (text.isEmpty())
        return;
    const QString title = QString::fromStdString(applicationTitle());
    const bool refused = outcome == ListenerControl::Outcome::Refused;
    showTrayMessage(title, text, refused ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    if (refused && inBox)
        showMessageBox(QMessageBox::Critical, title, text);
}

void TfrmMain::updateToolTip()
{
    if (FTrayIcon && !FDropProgress->busy())
        FTrayIcon->setToolTip(FListener.toolTip());
}

void TfrmMain::settingsChanged()
{
    const ListenerControl::Outcome outcome = FListener.apply(readSettings().localPort);
    startTrayPresence();
    reportListener(outcome, true);
}

void TfrmMain::FormDestroy()
{
    setAcceptDrops(false);
}

void TfrmMain::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Under X11, Qt reports a left press as Trigger and a right press as Context.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        WMTrayNotify(kLeftButtonDown);
        break;
    case QSystemTrayIcon::Context:
        // The icon carries PopupMenu1 as its context menu, which the tray shows itself.
        if (!FTrayIcon->contextMenu())
            WMTrayNotify(kRightButtonDown);
        break;
    default:
        break;
    }
}

void TfrmMain::WMTrayNotify(int message)
{
    const QPoint cursor = QCursor::pos();
    if (message == kLeftButtonDown) {
        showWindow();
    } else if (message == kRightButtonDown) {
        PopupMenu1->popup(cursor);
    }
}

void TfrmMain::showWindow()
{
    // A window the window manager has minimized is still visible to Qt, and show() alone would
    // leave it iconic.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmMain::showReceiveProblem(const ReceiveProblem& problem)
{
    const ReceiveMessage message = receiveProblemMessage(problem);
    showTrayMessage(message.title, message.text, QSystemTrayIcon::Warning);
}

void TfrmMain::S1Click()
{
    if (!FParamDialog)
        return;
    FParamDialog->exec();
    handleErrors([this] { settingsChanged(); });
}

void TfrmMain::X1Click()
{
    close();
}

void TfrmMain::H2Click()
{
    hideWindow();
}

void TfrmMain::hideWindow()
{
    if (FTrayPresence)
        FTrayPresence->hideWindow();
    else
        hide();
}

void TfrmMain::showTrayMessage(const QString& title, const QString& text,
                               QSystemTrayIcon::MessageIcon icon)
{
    // Without a tray the desktop's notification service, where there is one, tells it instead.
    if (FTrayIcon && FTrayIcon->isVisible())
        FTrayIcon->showMessage(title, text, icon);
    else
        notifyDesktop(title, text);
}

void TfrmMain::H1Click()
{
    if (FAboutBox)
        FAboutBox->exec();
}

void TfrmMain::WMDropFiles(const std::vector<std::string>& paths)
{
    // The dropped list is Qt's; there is nothing to release.
    FDropProgress->send(paths);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    if (QAction* item = findMenuShortcut(MainMenu1->actions(), *event)) {
        // A menu-bar item with a submenu has no handler of its own.
        if (!item->menu())
            item->trigger();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
    event->accept();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::any_of(urls.begin(), urls.end(), std::mem_fn(&QUrl::isLocalFile)))
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths;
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
                showError(Exception("ドラッグ元からファイルの一覧を受け取れなかったため、"
                                    "何も送信していません"));
            },
            Qt::QueuedConnection);
        return;
    }
    event->acceptProposedAction();
    WMDropFiles(paths);
}

} // namespace vantrope
