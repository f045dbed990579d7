/*
 * Holds posted messages back until they may be shown and then hands them out as one. post()
 * collects them, deadline() works out the moment from the first one waiting and from the message
 * still up, and takeDue() merges the whole batch once that moment has come. Taking a batch also
 * sets how long the next one has to wait, unless closed() shortens that.
 */
#include "app/tray/TrayMessageQueue.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace vantrope {

void TrayMessageQueue::post(TrayMessage message, Clock::time_point now)
{
    // Only the first of a batch sets the time, so a steady stream of messages cannot keep pushing
    // the deadline back.
    if (waiting_.empty())
        firstWaiting_ = now;
    waiting_.push_back(std::move(message));
}

std::optional<TrayMessage> TrayMessageQueue::takeDue(Clock::time_point now)
{
    const std::optional<Clock::time_point> due = deadline();
    if (!due || now < *due)
        return std::nullopt;
    // Leaves waiting_ empty, so deadline() has nothing to give until the next post.
    TrayMessage message = merge(std::exchange(waiting_, {}));
    upUntil_ = now + showTime(message.level);
    return message;
}

void TrayMessageQueue::closed(Clock::time_point now)
{
    // Only ever shortens the wait: closing a message whose time has already run out changes
    // nothing.
    upUntil_ = std::min(upUntil_, now);
}

std::optional<TrayMessageQueue::Clock::time_point> TrayMessageQueue::deadline() const
{
    if (waiting_.empty())
        return std::nullopt;
    // With nothing up, a message posted at 0 s is due at 1.5 s. If that one is information, it
    // stays up until 6.5 s, so another posted at 2 s is due then and not at 3.5 s.
    return std::max(firstWaiting_ + kMergeWindow, upUntil_);
}

TrayMessageQueue::Clock::duration TrayMessageQueue::showTime(TrayMessage::Level level)
{
    return level == TrayMessage::Level::Information ? kInformationTime : kProblemTime;
}

TrayMessage TrayMessageQueue::merge(std::vector<TrayMessage> messages)
{
    // messages must not be empty; takeDue() sees to that, as an empty queue has no deadline. A
    // single message passes unchanged, even without a title.
    if (messages.size() == 1)
        return std::move(messages.front());
    // Warning compares greater than Information, so warnings come first and the front has the
    // highest level; the stable sort keeps the order of arrival within a level.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TrayMessage& a, const TrayMessage& b) { return a.level > b.level; });
    TrayMessage merged;
    merged.level = messages.front().level;
    QStringList lines;
    int listed = 0;
    for (const TrayMessage& message : messages) {
        if (message.since)
            merged.since = merged.since ? std::min(*merged.since, *message.since) : message.since;
        for (const QString& sender : message.refusedSenders)
            if (!merged.refusedSenders.contains(sender))
                merged.refusedSenders << sender;
        if (merged.folder.empty())
            merged.folder = message.folder;
        // Messages past the sixth are left out of the text only; their times, senders and folder
        // have been taken in above.
        if (listed++ >= kListedMessages)
            continue;
        // A message without a title of its own is headed by its first line.
        QStringList text = message.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString head =
            message.title.isEmpty() && !text.isEmpty() ? text.takeFirst() : message.title;
        if (merged.title.isEmpty()) {
            const int others = static_cast<int>(messages.size()) - 1;
            merged.title =
                QCoreApplication::translate("TrayMessageQueue", "%1 ほか %n 件", nullptr, others)
                    .arg(head);
        }
        lines << QCoreApplication::translate("TrayMessageQueue", "・%1").arg(head);
        for (qsizetype i = 0; i < text.size() && i < kLinesEach; ++i)
            lines << QStringLiteral("  ") + text[i];
        // A titleless message of five lines gives one as head and three below it, and the ellipsis
        // stands for the last.
        if (text.size() > kLinesEach)
            lines << QStringLiteral("  …");
    }
    if (listed > kListedMessages)
        lines << QCoreApplication::translate("TrayMessageQueue", "ほか %n 件", nullptr,
                                             listed - kListedMessages);
    merged.text = lines.join(QLatin1Char('\n'));
    return merged;
}

} // namespace vantrope
