#pragma once

#include "transfer/PairingAnswers.h"

#include <QString>

namespace vantrope {

// 「NAME とペアリングしました」, or 「NAME とのペアリングは成立しませんでした: 」 and why.
QString pairingEndText(const QString& peerName, PairingEnd end);
// Why a pairing the user asked for was not started: one runs already.
QString pairingBusyText();
// Why no pairing can start: this side has no identity; problem says why, in English.
QString pairingUnavailableText(const QString& problem);

} // namespace vantrope
