#include "app/startup/FirstStart.h"

#include "config/SettingsLocation.h"
#include "transfer/ReceiveService.h"

#include <QCoreApplication>
#include <QDir>

#include <exception>

namespace vantrope {

Settings firstStartSettings()
{
    return {.remoteHost = {},
            .remotePort = "50000",
            .localPort = "50000",
            .localDir = QDir(QDir::homePath()).filePath(QStringLiteral("Vantrope")).toStdString()};
}

QString runningText(bool inTray, const ReceiveService& receiving)
{
    const QString where =
        inTray ? QCoreApplication::translate(
                     "FirstStart", "Vantrope は通知領域 (トレイ) のアイコンで動いています。")
               : QCoreApplication::translate("FirstStart",
                                             "Vantrope はこのウィンドウで動いています。");
    const QString listening =
        receiving.isListening()
            ? QCoreApplication::translate("FirstStart", "ポート %1 で受信しています。")
                  .arg(receiving.port())
            : QCoreApplication::translate("FirstStart",
                                          "受信はしていません。設定で受信ポートを変えてください。");
    // Japanese sets sentences side by side; other languages put a blank between them.
    return QCoreApplication::translate("FirstStart", "%1%2", "two sentences in a row")
        .arg(where, listening);
}

bool isFirstStart()
{
    // Where the file would be cannot be told without a home folder; start-up has said so
    // already, and the dialog then shows what the store reads.
    try {
        return !settingsFileExists();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vantrope
