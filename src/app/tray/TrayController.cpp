/*
 * Builds the tray menu at construction and turns its entries and the icon's presses into signals,
 * leaving the work to whoever connects to them. The icon comes later: start() creates the presence
 * object, which calls back into makeIcon() once there is a tray. Until then the menu already
 * works, the tip is only stored, and hiding acts on the window directly.
 */
#include "app/tray/TrayController.h"

#include "app/tray/TrayMessages.h"
#include "app/tray/TrayPresence.h"
#include "app/window/Pictures.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QWidget>

namespace vantrope {

namespace {

// Returns the action it was given, so that an entry can be added, named and kept in one
// expression.
QAction* named(QAction* action, const char* name)
{
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

TrayController::TrayController(QWidget& window, TrayMessages& messages, QObject* parent)
    : QObject(parent), window_(window), messages_(messages)
{
    createMenu();
}

TrayController::~TrayController()
{
    // The icon goes first: it refers to the menu, which goes with the window.
    delete presence_;
    // Still null if no tray ever appeared, which delete accepts.
    delete icon_;
}

void TrayController::createMenu()
{
    // The window as parent owns the menu, so the destructor here leaves it alone.
    menu_ = new QMenu(&window_);
    menu_->setObjectName(QStringLiteral("trayMenu"));
    QAction* show = named(menu_->addAction(tr("表示", "tray menu")), "trayShowAction");
    QAction* sendFiles = named(menu_->addAction(tr("ファイルを送信...")), "traySendFilesAction");
    QAction* sendFolder = named(menu_->addAction(tr("フォルダを送信...")), "traySendFolderAction");
    destinationMenu_ = menu_->addMenu(tr("送信先"));
    destinationMenu_->setObjectName(QStringLiteral("trayDestinationMenu"));
    named(destinationMenu_->menuAction(), "trayDestinationAction");
    QAction* history = named(menu_->addAction(tr("履歴(&R)")), "trayHistoryAction");
    QAction* pairing =
        named(menu_->addAction(tr("ペアリングを受け付ける")), "trayAllowPairingAction");
    QAction* settings = named(menu_->addAction(tr("設定(&S)")), "traySettingsAction");
    QAction* quit = named(menu_->addAction(tr("終了(&X)")), "trayQuitAction");
    connect(show, &QAction::triggered, this, &TrayController::showRequested);
    connect(sendFiles, &QAction::triggered, this, &TrayController::sendFilesRequested);
    connect(sendFolder, &QAction::triggered, this, &TrayController::sendFolderRequested);
    connect(history, &QAction::triggered, this, &TrayController::historyRequested);
    connect(settings, &QAction::triggered, this, &TrayController::settingsRequested);
    connect(pairing, &QAction::triggered, this, &TrayController::allowPairingRequested);
    connect(quit, &QAction::triggered, this, &TrayController::quitRequested);
}

void TrayController::start()
{
    if (presence_)
        return;
    // The presence's constructor calls the factory at once when a tray is there, so makeIcon() can
    // run while presence_ is still null and started() still says false.
    presence_ = new TrayPresence(
        window_, *menu_, [this] { return makeIcon(); }, this);
}

QSystemTrayIcon* TrayController::makeIcon()
{
    // Only made here, not shown: the presence then sets the context menu and shows it.
    icon_ = new QSystemTrayIcon(applicationIcon(), this);
    icon_->setObjectName(QStringLiteral("trayIcon"));
    icon_->setToolTip(toolTip_);
    // The messages learn of the icon before it is visible; they check visibility themselves for
    // each message.
    messages_.setTrayIcon(icon_);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayController::activated);
    return icon_;
}

void TrayController::hideWindow()
{
    if (presence_)
        presence_->hideWindow();
    else
        window_.hide();
}

void TrayController::showMenu()
{
    menu_->popup(QCursor::pos());
}

void TrayController::setToolTip(const QString& tip)
{
    // Stored even without an icon, since makeIcon() applies the last tip to the one it makes.
    toolTip_ = tip;
    if (icon_)
        icon_->setToolTip(tip);
}

void TrayController::activated(QSystemTrayIcon::ActivationReason reason)
{
    // Under X11, Qt reports a left press as Trigger and a right press as Context.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit showRequested();
        break;
    case QSystemTrayIcon::Context:
        // The icon carries the menu as its context menu, which the tray shows itself.
        if (!icon_->contextMenu())
            showMenu();
        break;
    // Double and middle clicks do nothing of their own.
    default:
        break;
    }
}

} // namespace vantrope
