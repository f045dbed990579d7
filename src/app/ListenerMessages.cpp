/*
 * Words the state of a ReceiveService for the user, reading it at the moment of the call.
 */
#include "app/ListenerMessages.h"

namespace vantrope {

namespace {

const QString kProgramName = QStringLiteral("Vantrope");

} // namespace

QString listenerToolTip(const ReceiveService& receiving)
{
    if (!receiving.portChosenBySystem())
        return kProgramName;
    return QStringLiteral("%1 (ポート %2)").arg(kProgramName).arg(receiving.port());
}

// The outcome must come from the latest listen, since the port and error text are read from the
// service and not from the outcome.
QString listeningText(const ReceiveService& receiving, ReceiveService::Listening outcome)
{
    switch (outcome) {
    case ReceiveService::Listening::Kept:
        return {};
    case ReceiveService::Listening::Started:
        if (!receiving.portChosenBySystem())
            return {};
        return QStringLiteral("システムが選んだポート %1 で受信しています").arg(receiving.port());
    case ReceiveService::Listening::Refused:
        break;
    }
    // Both values go in with one arg() call, so a "%2" typed in the port text is not replaced by
    // the error.
    QString text = QStringLiteral("ポート '%1' で受信を開始できません: %2")
                       .arg(QString::fromStdString(receiving.refusedPort()),
                            QString::fromStdString(receiving.errorString()));
    if (receiving.isListening())
        text += QStringLiteral("\nポート %1 で受信を続けます").arg(receiving.port());
    return text;
}

} // namespace vantrope
