/*
 * Feeds each received file into a burst tracker and acts on what it reports: bursts that ended
 * become tray messages, and a file may ask for its folder to be opened. A single-shot timer, set
 * to the tracker's next deadline, ends a burst when no further file arrives to do so.
 */
#include "app/engine/ReceiveNotifier.h"

#include "app/texts/MessageTexts.h"
#include "transfer/PrintableText.h"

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

void ReceiveNotifier::fileReceived(const ReceiveBurst::File& file,
                                   ReceiveBurst::Clock::time_point at)
{
    ReceiveBurst::Outcome outcome = burst_.fileReceived(file, at);
    tell(outcome.ended);
    if (outcome.openFolder && openFolder_)
        openFolder_(file.folder);
    // Sets the timer anew, since this file may have moved the deadline; starting a running timer
    // replaces its wait.
    quiet();
}

void ReceiveNotifier::quiet()
{
    const auto now = ReceiveBurst::Clock::now();
    tell(burst_.takeEnded(now));
    if (auto deadline = burst_.deadline()) {
        // Rounded up so the timer does not fire early: 2.4 ms left gives 3, where 2 would find the
        // burst still open. A deadline already past still waits 1 ms.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
        timer_.start(std::max(wait, std::chrono::milliseconds(1)));
    }
}

void ReceiveNotifier::tell(const std::vector<ReceiveBurst::Summary>& bursts)
{
    if (!showMessage_)
        return;
    for (const ReceiveBurst::Summary& burst : bursts)
        showMessage_(message(burst));
}

TrayMessage ReceiveNotifier::message(const ReceiveBurst::Summary& burst)
{
    const auto count = static_cast<int>(burst.names.size());
    TrayMessage message;
    // Both texts go into one arg call, so a "%2" inside the peer's name is not taken for a
    // placeholder.
    message.title = tr("%1 から %n 件 (%2) を受信しました", nullptr, count)
                        .arg(printable(burst.peer), dataSizeText(burst.bytes));
    message.text = nameLines(burst.names, kListedNames);
    message.since = burst.startedAt;
    message.folder = burst.folder;
    return message;
}

} // namespace vantrope
