/*
 * Words the state of receiving and sending for the tray icon's tip, and the notice after a listen.
 * trayState copies the service's values into a TrayState, and trayToolTip builds the tip from that
 * struct alone. listeningText instead reads the service itself, so it has to be called while the
 * service still holds the results of the outcome passed in.
 */
#include "app/texts/ListenerMessages.h"

#include "transfer/PrintableText.h"

#include <QCoreApplication>

namespace vantrope {

namespace {

QString shown(const std::string& text)
{
    return QString::fromStdString(printableText(text));
}

QString receivingText(const TrayState& state)
{
    const QString refused = shown(state.refusedPort);
    const QString reason = shown(state.refusal);
    if (!state.listening) {
        // An empty refusedPort tells plain not listening from a port that could not be opened.
        if (state.refusedPort.empty())
            return QCoreApplication::translate("TrayToolTip", "受信していません");
        return QCoreApplication::translate("TrayToolTip",
                                           "受信していません (ポート '%1' を開けません: %2)")
            .arg(refused, reason);
    }
    const QString port = QString::number(state.port);
    const QString text =
        state.saveFolder.empty()
            ? QCoreApplication::translate("TrayToolTip",
                                          "ポート %1 で受信中 (保存先が設定されていません)")
                  .arg(port)
            : QCoreApplication::translate("TrayToolTip", "ポート %1 で受信中 (保存先 %2)")
                  .arg(port, shown(state.saveFolder));
    // A refusal can stand beside a working port: with 50000 open and 80 refused, the tip names
    // 50000 first and the refusal of 80 on the next line.
    if (state.refusedPort.empty())
        return text;
    return QCoreApplication::translate("TrayToolTip", "%1\nポート '%2' は開けません: %3")
        .arg(text, refused, reason);
}

} // namespace

TrayState trayState(const ReceiveService& receiving, const std::string& saveFolder,
                    const QString& sending)
{
    // The values follow the order of TrayState's members, so a change of order there has to be
    // made here too. The last, destination, stays empty for the caller to fill.
    return {receiving.isListening(),
            receiving.port(),
            receiving.refusedPort(),
            receiving.errorString(),
            saveFolder,
            sending,
            {}};
}

QString destinationText(const std::string& host, const std::string& port,
                        const std::string& peerName)
{
    // Without a host, the port and the peer's name are ignored.
    if (host.empty())
        return QCoreApplication::translate("TrayToolTip", "送信先はまだ設定されていません");
    if (!peerName.empty())
        return QCoreApplication::translate("TrayToolTip", "送信先: %1 (%2、ポート %3)")
            .arg(QString::fromStdString(printableText(peerName)),
                 QString::fromStdString(printableText(host)),
                 QString::fromStdString(printableText(port)));
    return QCoreApplication::translate("TrayToolTip", "送信先: %1 (ポート %2)")
        .arg(QString::fromStdString(printableText(host)),
             QString::fromStdString(printableText(port)));
}

QString trayToolTip(const TrayState& state)
{
    // The tip runs from the drop being sent to the state of receiving, then the destination; empty
    // parts take no line.
    QString receiving = receivingText(state);
    if (!state.destination.isEmpty())
        receiving += QLatin1Char('\n') + state.destination;
    if (state.sending.isEmpty())
        return QCoreApplication::translate("TrayToolTip", "Vantrope: %1").arg(receiving);
    return QCoreApplication::translate("TrayToolTip", "Vantrope: %1\n%2")
        .arg(state.sending, receiving);
}

QString listeningText(const ReceiveService& receiving, ReceiveService::Listening outcome)
{
    switch (outcome) {
    case ReceiveService::Listening::Kept:
        return {};
    case ReceiveService::Listening::Started:
        // A port the user set is no news; only one the system picked has to be told.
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
    // A refused port need not end receiving: if the service still listens, a second line names the
    // port it goes on with.
    if (receiving.isListening())
        text += QLatin1Char('\n') +
                QCoreApplication::translate("ListenerMessages", "ポート %1 で受信を続けます")
                    .arg(receiving.port());
    return text;
}

} // namespace vantrope
