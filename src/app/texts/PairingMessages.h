#pragma once

#include "transfer/PairingAnswers.h"

#include <QString>

namespace vantrope {

// 「NAME とペアリングしました」, or 「NAME とのペアリングは成立しませんでした: 」 and why.
QString pairingEndText(const QString& peerName, PairingEnd end);
// 「NAME とのペアリングを解除しました」, or why the pin could not be removed (problem, in English).
QString unpairedText(const QString& peerName);
QString unpairFailedText(const QString& peerName, const QString& problem);
// Why a pairing the user asked for was not started: one runs already.
QString pairingBusyText();
// Why no pairing can start: this side has no identity; problem says why, in English.
QString pairingUnavailableText(const QString& problem);

} // namespace vantrope
