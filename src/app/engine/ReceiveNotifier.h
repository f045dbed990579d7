#pragma once

#include "app/tray/TrayMessageQueue.h"
#include "transfer/ReceiveBurst.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

namespace vantrope {

// Turns the receiver's completed files into one folder opening per burst and one message per
// sender's burst. GUI thread only.
class ReceiveNotifier : public QObject
{
    Q_OBJECT

public:
    using OpenFolder = std::function<void(const std::string& folder)>;
    using ShowMessage = std::function<void(TrayMessage message)>;

    static constexpr std::chrono::milliseconds kDefaultGap{3000};

    explicit ReceiveNotifier(OpenFolder openFolder, ShowMessage showMessage,
                             std::chrono::milliseconds gap = kDefaultGap);

    // A file was complete in its folder at the time given.
    void fileReceived(const ReceiveBurst::File& file, ReceiveBurst::Clock::time_point at);

    // The message for a burst: 「192.168.1.20 から 3 件 (12.4 MB) を受信しました」 and at most
    // kListedNames names.
    static constexpr int kListedNames = 10;
    static TrayMessage message(const ReceiveBurst::Summary& burst);

private:
    void tell(const std::vector<ReceiveBurst::Summary>& bursts);
    void quiet();

    OpenFolder openFolder_;
    ShowMessage showMessage_;
    ReceiveBurst burst_;
    QTimer timer_;
};

} // namespace vantrope
