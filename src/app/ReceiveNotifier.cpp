/*
 * Groups received files into bursts and reports them through two callbacks. fileReceived feeds a
 * file to burst_, which may hand back a burst that this file ended and may ask for the folder to
 * be opened; quiet then arms timer_ for the burst's deadline. When the timer fires, quiet collects
 * the ended burst, and tell formats it with message and passes it on.
 */
#include "app/ReceiveNotifier.h"

#include "transfer/PrintableText.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace vantrope {

namespace {

// A name may hold line breaks or other control characters; the message shows each name on one
// line of its own, escaped as everywhere else that a peer's text is shown.
QString printable(const std::string& name)
{
    return QString::fromStdString(printableText(name));
}

} // namespace

ReceiveNotifier::ReceiveNotifier(OpenFolder openFolder, ShowMessage showMessage,
                                 std::chrono::milliseconds gap)
    : openFolder_(std::move(openFolder)), showMessage_(std::move(showMessage)), burst_(gap)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ReceiveNotifier::quiet);
}

void ReceiveNotifier::fileReceived(const std::string& folder, const std::string& name,
                                   ReceiveBurst::Clock::time_point at)
{
    ReceiveBurst::Outcome outcome = burst_.fileReceived(folder, name, at);
    if (outcome.ended)
        tell(*outcome.ended);
    if (outcome.openFolder && openFolder_)
        openFolder_(folder);
    quiet();
}

void ReceiveNotifier::quiet()
{
    const auto now = ReceiveBurst::Clock::now();
    if (auto ended = burst_.takeEnded(now))
        tell(*ended);
    if (auto deadline = burst_.deadline()) {
        // Rounded up, so the timer is not set to fire just before the deadline: 2.3 ms left gives
        // 3 ms. A deadline already past gives 1 ms instead of a negative interval.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
        timer_.start(std::max(wait, std::chrono::milliseconds(1)));
    }
}

void ReceiveNotifier::tell(const ReceiveBurst::Summary& burst)
{
    if (!showMessage_)
        return;
    auto [title, text] = message(burst);
    showMessage_(title, text);
}

std::pair<QString, QString> ReceiveNotifier::message(const ReceiveBurst::Summary& burst)
{
    const auto count = static_cast<qsizetype>(burst.names.size());
    const QString title = tr("%n 件のファイルを受信しました", nullptr, static_cast<int>(count));
    QStringList lines;
    for (qsizetype i = 0; i < count && i < kListedNames; ++i)
        lines << printable(burst.names[static_cast<std::size_t>(i)]);
    // With 12 names, ten are listed and the last line counts the other 2.
    if (count > kListedNames)
        lines << tr("ほか %n 件", nullptr, static_cast<int>(count - kListedNames));
    return {title, lines.join(QLatin1Char('\n'))};
}

} // namespace vantrope
