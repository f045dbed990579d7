#pragma once

#include "transfer/ReceiveService.h"

#include <QString>

#include <cstdint>
#include <string>

namespace vantrope {

// What the tray icon's tip tells.
struct TrayState
{
    bool listening = false;
    std::uint16_t port = 0;
    // The port text of the last listen that was refused, and why; empty when none was.
    std::string refusedPort;
    std::string refusal;
    std::string saveFolder;
    // The drop being sent, on one line; empty while nothing is sent.
    QString sending;
    // Where a drop goes, on one line (destinationText); empty leaves it out.
    QString destination;
};

// "送信先: HOST (ポート PORT)", or that none is set yet.
// 「送信先: HOST (ポート PORT)」, or with the peer's name first where the user knows one.
QString destinationText(const std::string& host, const std::string& port,
                        const std::string& peerName = {});

TrayState trayState(const ReceiveService& receiving, const std::string& saveFolder,
                    const QString& sending);

// 「Vantrope: ポート 50000 で受信中 (保存先 /home/u/Vantrope)」, or why nothing is received, with
// the drop being sent on a line before.
QString trayToolTip(const TrayState& state);

// What the user is told after a listen: why a port was refused (and where receiving goes on),
// or the port the system chose; empty when there is nothing to tell.
QString listeningText(const ReceiveService& receiving, ReceiveService::Listening outcome);

} // namespace vantrope
