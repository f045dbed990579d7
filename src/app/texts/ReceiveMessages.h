#pragma once

#include "transfer/ReceiveProblem.h"

#include <QString>

namespace vantrope {

// The tray message for something received that did not end as a complete file.
struct ReceiveMessage
{
    QString title;
    QString text;
};

ReceiveMessage receiveProblemMessage(const ReceiveProblem& problem);

// Only why, as the message says it, for the history.
QString receiveReasonText(const ReceiveProblem& problem);

} // namespace vantrope
