/*
 * Builds the user-facing wording for the port the program receives on. Both functions only read
 * the ReceiveService they are given and return a text, leaving the display to the caller. An empty
 * text from listeningText() means there is nothing to say.
 */
#include "app/ListenerMessages.h"

#include <QCoreApplication>

namespace vantrope {

namespace {

const QString kProgramName = QStringLiteral("Vantrope");

} // namespace

QString listenerToolTip(const ReceiveService& receiving)
{
    // A port the user set is already known to them, so the tip shows only the name.
    if (!receiving.portChosenBySystem())
        return kProgramName;
    return QCoreApplication::translate("ListenerMessages", "%1 (ポート %2)")
        .arg(kProgramName, QString::number(receiving.port()));
}

QString listeningText(const ReceiveService& receiving, ReceiveService::Listening outcome)
{
    switch (outcome) {
    case ReceiveService::Listening::Kept:
        return {};
    case ReceiveService::Listening::Started:
        if (!receiving.portChosenBySystem())
            return {};
        return QCoreApplication::translate("ListenerMessages",
                                           "システムが選んだポート %1 で受信しています")
            .arg(receiving.port());
    case ReceiveService::Listening::Refused:
        break;
    }
    QString text =
        QCoreApplication::translate("ListenerMessages", "ポート '%1' で受信を開始できません: %2")
            .arg(QString::fromStdString(receiving.refusedPort()),
                 QString::fromStdString(receiving.errorString()));
    // A refused port does not have to end reception: if a listener still runs, a second line names
    // its port.
    if (receiving.isListening())
        text += QLatin1Char('\n') +
                QCoreApplication::translate("ListenerMessages", "ポート %1 で受信を続けます")
                    .arg(receiving.port());
    return text;
}

} // namespace vantrope
