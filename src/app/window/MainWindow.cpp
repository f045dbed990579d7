/*
 * Turns menu choices, drops and the closing of the window into signals, and does none of the
 * sending itself. The constructor builds the menus first, then the panel, and last sizes the
 * window, since its height depends on the finished menu bar. Menu keys do not pass through Qt's
 * own shortcuts: createMenus stores them on the actions, and a MenuShortcutFilter looks them up
 * and triggers the match. The settings are read afresh for each tooltip, so the window shows the
 * current destination without being told of changes.
 */
#include "app/window/MainWindow.h"

#include "app/settings/SettingsModel.h"
#include "app/window/BevelPanel.h"
#include "app/window/ErrorDisplay.h"
#include "app/window/MenuShortcutFilter.h"
#include "app/window/MenuShortcuts.h"
#include "app/window/Pictures.h"
#include "platform/Exceptions.h"
#include "transfer/PrintableText.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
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

namespace vantrope {

namespace {

constexpr QSize kClientSize(162, 117);
const QColor kWindowColour(203, 232, 239); // 15722699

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

// The bar is the menu's parent and so deletes it, as addMenu takes no ownership. The object name
// goes to the menu's action, the item seen in the bar, and not to the menu itself.
QMenu* submenu(QMenuBar* bar, const QString& caption, const char* name)
{
    auto* menu = new QMenu(caption, bar);
    named(menu->menuAction(), name);
    bar->addMenu(menu);
    return menu;
}

} // namespace

// Only a reference to the settings is kept, so they must outlive the window.
MainWindow::MainWindow(const SettingsModel& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Vantrope"));
    setWindowIcon(applicationIcon());
    setFont(pixelFont(QStringLiteral("Tahoma"), 11, QFont::SansSerif));
    // Drops are taken from the start, also when the port stopped start-up.
    setAcceptDrops(true);

    createMenus();
    createPanel();
    // The client area lies below the menu bar, however tall the bar lays itself out.
    resize(kClientSize.width(),
           kClientSize.height() + std::max(menuBar()->heightForWidth(kClientSize.width()),
                                           menuBar()->sizeHint().height()));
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
    sendFilesAction_ = named(fileMenu_->addAction(tr("ファイルを送信...")), "sendFilesAction");
    sendFolderAction_ = named(fileMenu_->addAction(tr("フォルダを送信...")), "sendFolderAction");
    settingsAction_ = named(fileMenu_->addAction(tr("設定(&S)")), "settingsAction");
    cancelSendAction_ = named(fileMenu_->addAction(tr("送信中止(&C)")), "cancelSendAction");
    // A disabled action ignores trigger(), so Esc sent here by the shortcut filter cancels nothing
    // until setCancelEnabled(true).
    cancelSendAction_->setEnabled(false);
    quitAction_ = named(fileMenu_->addAction(tr("終了(&X)")), "quitAction");
    viewMenu_ = submenu(bar, tr("表示", "menu bar"), "viewMenu");
    hideAction_ = named(viewMenu_->addAction(tr("隠す(&H)")), "hideAction");
    historyAction_ = named(viewMenu_->addAction(tr("履歴(&R)")), "historyAction");
    // Added to the bar itself without a submenu, so that a press on it, or the filter, triggers it
    // directly.
    aboutAction_ = named(bar->addAction(tr("ヘルプ(&H)")), "aboutAction");

    // Items of the bar pass false to keep the key out of their caption, which has to stay narrow.
    setMenuShortcut(fileMenu_->menuAction(), QKeySequence(Qt::CTRL | Qt::Key_F), false);
    setMenuShortcut(settingsAction_, QKeySequence(Qt::CTRL | Qt::Key_S));
    setMenuShortcut(cancelSendAction_, QKeySequence(Qt::Key_Escape));
    setMenuShortcut(quitAction_, QKeySequence(Qt::CTRL | Qt::Key_X));
    setMenuShortcut(hideAction_, QKeySequence(Qt::CTRL | Qt::Key_H));
    // The same key as hideAction_. The search goes through the bar from left to right and enters
    // the view menu before it gets here, so Ctrl+H hides the window and does not open the About
    // box.
    setMenuShortcut(aboutAction_, QKeySequence(Qt::CTRL | Qt::Key_H), false);
    // Owned by the window through its parent, and installs itself on the application, so no
    // pointer needs keeping.
    new MenuShortcutFilter(this, bar);

    connect(sendFilesAction_, &QAction::triggered, this, &MainWindow::sendFilesRequested);
    connect(sendFolderAction_, &QAction::triggered, this, &MainWindow::sendFolderRequested);
    connect(settingsAction_, &QAction::triggered, this, &MainWindow::settingsRequested);
    connect(cancelSendAction_, &QAction::triggered, this, &MainWindow::cancelRequested);
    // Goes through close() so that quitting from the menu reaches closeEvent and emits closed()
    // just as the window's close button does.
    connect(quitAction_, &QAction::triggered, this, &MainWindow::close);
    connect(hideAction_, &QAction::triggered, this, &MainWindow::hideRequested);
    connect(historyAction_, &QAction::triggered, this, &MainWindow::historyRequested);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::aboutRequested);
}

void MainWindow::createPanel()
{
    auto* client = new QWidget(this);
    QPalette clientPalette = client->palette();
    clientPalette.setColor(QPalette::Window, kWindowColour);
    client->setPalette(clientPalette);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    panel_ = new BevelPanel(client);
    panel_->setObjectName(QStringLiteral("panel"));
    // Leaves a border of 8 pixels all round: 8 + 146 + 8 = 162 and 8 + 101 + 8 = 117, the client
    // size. A change to kClientSize needs one here too.
    panel_->setGeometry(8, 8, 146, 101);
    // The client's window colour is inherited by its children; filling with the Button role keeps
    // the panel from taking it.
    panel_->setBackgroundRole(QPalette::Button);
    QPalette panelPalette = panel_->palette();
    // With a Button background Qt draws the text in ButtonText, otherwise in WindowText; setting
    // both keeps the caption red under either role.
    panelPalette.setColor(QPalette::WindowText, Qt::red);
    panelPalette.setColor(QPalette::ButtonText, Qt::red);
    panel_->setPalette(panelPalette);
    panel_->setFont(pixelFont(QStringLiteral("Times New Roman"), 53, QFont::Serif));
    panel_->setText(QStringLiteral("LS"));
    // Worded when it is asked for, as the destination may have changed in the file meanwhile.
    panel_->installEventFilter(this);
}

void MainWindow::setContextMenu(QMenu* menu)
{
    // Held in a QPointer, not owned: once the menu is deleted elsewhere this reads as null and a
    // right press opens nothing.
    contextMenu_ = menu;
}

void MainWindow::setCancelEnabled(bool enabled)
{
    cancelSendAction_->setEnabled(enabled);
}

void MainWindow::showWindow()
{
    // A window the window manager has minimized is still visible to Qt, and show() alone would
    // leave it iconic.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    // show() does nothing for a window that is already visible, so bringing it to the front and
    // asking for the keyboard are separate steps.
    raise();
    activateWindow();
}

QString MainWindow::panelToolTip() const
{
    const Settings& destination = settings_.current().settings;
    if (destination.remoteHost.empty())
        return tr(
            "ここにファイルやフォルダをドロップすると送信します。送信先はまだ設定されていません"
            "(ファイル → 設定)");
    // Both values go into a single arg() call, so a "%2" that happens to stand in the host is not
    // taken for a placeholder.
    return tr("ここにファイルやフォルダをドロップすると %1 (ポート %2) に送信します。"
              "フォルダは ZIP にまとめて送ります")
        .arg(QString::fromStdString(printableText(destination.remoteHost)),
             QString::fromStdString(printableText(destination.remotePort)));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A filter runs before the watched widget gets the event, so the text set here is the one the
    // label shows for this very request. The event must go on to the label, or no tooltip would
    // appear.
    if (watched == panel_ && event->type() == QEvent::ToolTip)
        panel_->setToolTip(panelToolTip());
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The base class runs first, and closed() is emitted only if the event is still accepted
    // afterwards, as the owner ends the program on it.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (contextMenu_)
        contextMenu_->popup(event->globalPos());
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // One local file is enough to take the drag. With a file and a web link together the drag is
    // accepted, and dropEvent later passes on the file alone.
    if (std::any_of(urls.begin(), urls.end(), std::mem_fn(&QUrl::isLocalFile)))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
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
                // The window is the context of the queued call, so the call is discarded if the
                // window is destroyed before it runs.
                showError(Exception(tr("ドラッグ元からファイルの一覧を受け取れなかったため、"
                                       "何も送信していません")
                                        .toStdString()));
            },
            Qt::QueuedConnection);
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

} // namespace vantrope
