/*
 * Shows the program's messages one after another and reports clicks on them. Each post goes into
 * the queue, and showDue() shows what is due and sets a single timer for the rest. show() then
 * picks the tray icon or the notification service. A click on the icon's message carries no
 * content, so the last one shown there is remembered, while a desktop notification's callback
 * keeps its own copy.
 */
#include "app/tray/TrayMessages.h"

#include "app/texts/OptionMessages.h"
#include "app/tray/DesktopNotifications.h"
#include "app/tray/TrayProbe.h"
#include "platform/ExecutablePath.h"
#include "platform/FolderOpener.h"

#include <QSystemTrayIcon>

#include <algorithm>
#include <utility>

namespace vantrope {

namespace {

const QString kOpenFolderAction = QStringLiteral("open-folder");

QSystemTrayIcon::MessageIcon iconOf(TrayMessage::Level level)
{
    switch (level) {
    case TrayMessage::Level::Information:
        break;
    case TrayMessage::Level::Warning:
        return QSystemTrayIcon::Warning;
    }
    return QSystemTrayIcon::Information;
}

// Qt takes the time as an int of milliseconds: 5 s becomes 5000.
int milliseconds(TrayMessageQueue::Clock::duration duration)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

} // namespace

TrayMessages::TrayMessages(QObject* parent)
    : QObject(parent), desktop_(new DesktopNotifications(this)), openFolder_(openFolder)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TrayMessages::showDue);
}

void TrayMessages::setTrayIcon(QSystemTrayIcon* icon)
{
    // A replaced icon must no longer report clicks, as they would be taken for the message on the
    // new one.
    if (icon_)
        disconnect(icon_, nullptr, this, nullptr);
    icon_ = icon;
    if (icon_)
        connect(icon_, &QSystemTrayIcon::messageClicked, this, &TrayMessages::iconMessageClicked);
}

void TrayMessages::post(TrayMessage message)
{
    queue_.post(std::move(message), TrayMessageQueue::Clock::now());
    // The new message still has its merge window ahead, so this normally just sets the timer.
    showDue();
}

bool TrayMessages::onIcon() const
{
    // A StatusNotifierItem tray shows the icon's messages without actions: the notification
    // service shows them with theirs.
    return icon_ && icon_->isVisible() &&
           !(desktop_->available() && trayIconIsStatusNotifierItem());
}

bool TrayMessages::clickable() const
{
    return onIcon() || desktop_->actionsSupported();
}

void TrayMessages::setFolderOpener(FolderOpener opener)
{
    // An empty opener brings back the default, since calling an empty std::function would throw.
    openFolder_ = opener ? std::move(opener) : FolderOpener(openFolder);
}

void TrayMessages::showDue()
{
    const auto now = TrayMessageQueue::Clock::now();
    if (std::optional<TrayMessage> due = queue_.takeDue(now))
        show(std::move(*due));
    if (const auto deadline = queue_.deadline()) {
        // Rounded up, so that the timer does not aim before the deadline and find nothing due; the
        // 1 ms floor covers a deadline already past. Starting a running timer replaces its old
        // wait.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
        timer_.start(std::max(wait, std::chrono::milliseconds(1)));
    }
}

void TrayMessages::show(TrayMessage message)
{
    // Title and hint are filled in before the message is stored, so shownOnIcon_ holds what the
    // user saw.
    if (message.title.isEmpty())
        message.title = QString::fromStdString(applicationTitle());
    // The hint tells the user to click, so it is added only where a click would be reported.
    if (!message.refusedSenders.isEmpty() && clickable())
        message.text += QLatin1Char('\n') + allowSenderHint();
    const int shownFor = milliseconds(TrayMessageQueue::showTime(message.level));
    if (onIcon()) {
        icon_->showMessage(message.title, message.text, iconOf(message.level), shownFor);
        shownOnIcon_ = std::move(message);
        return;
    }
    QStringList actions;
    // Opening the program is offered only if the message tells of a transfer or a refused sender;
    // otherwise there is nothing to lead to.
    if (message.since || !message.refusedSenders.isEmpty())
        actions << DesktopNotifications::kDefaultAction << tr("表示");
    if (!message.folder.empty())
        actions << kOpenFolderAction << tr("フォルダを開く");
    // The message is captured by value because the user may act on the notification long after
    // this call has returned.
    desktop_->notify(message.title, message.text, actions, shownFor,
                     [this, message](const QString& action) {
                         if (action == DesktopNotifications::kDefaultAction)
                             emit clicked(message);
                         else if (action == kOpenFolderAction)
                             openFolder_(message.folder);
                     });
}

void TrayMessages::iconMessageClicked()
{
    // Taken at once: a second click on the same message does nothing more.
    std::optional<TrayMessage> message = std::exchange(shownOnIcon_, std::nullopt);
    if (!message)
        return;
    // The click has closed it, so what waits can come.
    queue_.closed(TrayMessageQueue::Clock::now());
    // May put the next message into shownOnIcon_, which is why the clicked one was moved out first
    // and is the one reported below.
    showDue();
    emit clicked(*message);
}

} // namespace vantrope
