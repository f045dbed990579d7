/*
 * Picks the English words for why a transfer did not complete. Codes with wording of their own are
 * answered in the switch; others are tried as a receive problem, then as a send failure, and the
 * row's stored text is the last resort.
 */
#include "cli/HistoryReasons.h"

#include "cli/SendFailure.h"
#include "history/FailureReasons.h"

namespace vantrope::cli {

std::string historyReasonText(const HistoryEntry& entry)
{
    using Code = HistoryReason::Code;
    const HistoryReason& reason = entry.reason;
    switch (reason.code) {
    case Code::None:
        return {};
    case Code::CancelledBeforeStart:
        return "cancelled before it started";
    case Code::SenderRefused:
        return "refused: not one of the allowed senders";
    case Code::Sentence:
    case Code::Other:
        return reason.text;
    default:
        break;
    }
    if (const auto problem = receiveProblemOf(entry))
        return describeReason(*problem);
    if (const auto failure = sendFailureOf(entry))
        return failureText(failure);
    return reason.text;
}

} // namespace vantrope::cli
