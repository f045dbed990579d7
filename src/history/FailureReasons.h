#pragma once

#include "history/HistoryEntry.h"
#include "transfer/ReceiveProblem.h"

#include <exception>
#include <optional>

namespace vantrope {

// What the history keeps of a receive problem or of what a send raised (null: a file cancelled
// before it started).
HistoryReason receiveReason(const ReceiveProblem& problem);
HistoryReason sendReason(const std::exception_ptr& error);

// The other way, so that a front end words a row as it words the live failure: the problem of
// a row with a receive reason, the failure of a row with a send reason; none otherwise.
std::optional<ReceiveProblem> receiveProblemOf(const HistoryEntry& entry);
std::exception_ptr sendFailureOf(const HistoryEntry& entry);

} // namespace vantrope
