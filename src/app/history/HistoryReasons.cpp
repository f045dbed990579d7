/*
 * Turns a row's stored reason into words: fixed sentences for some codes, the stored text for
 * others, and for the rest a message rebuilt from the row.
 */
#include "app/history/HistoryReasons.h"

#include "app/texts/ReceiveMessages.h"
#include "app/texts/SendMessages.h"
#include "history/FailureReasons.h"

#include <QCoreApplication>

namespace vantrope {

QString historyReasonText(const HistoryEntry& entry)
{
    using Code = HistoryReason::Code;
    const HistoryReason& reason = entry.reason;
    switch (reason.code) {
    case Code::None:
        return {};
    case Code::CancelledBeforeStart:
        return QCoreApplication::translate("HistoryReasons", "送信前に中止しました");
    case Code::SenderRefused:
        return QCoreApplication::translate("HistoryReasons",
                                           "許可した送信元にないため拒否しました");
    case Code::Sentence:
    case Code::Other:
        return QString::fromStdString(reason.text);
    default:
        break;
    }
    if (const auto problem = receiveProblemOf(entry))
        return receiveReasonText(*problem);
    if (const auto failure = sendFailureOf(entry))
        return QString::fromStdString(failureMessage(failure));
    // A code that yields neither a receive problem nor a send failure falls back on the text
    // stored with the row.
    return QString::fromStdString(reason.text);
}

} // namespace vantrope
