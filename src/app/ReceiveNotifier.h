#pragma once

#include "transfer/ReceiveBurst.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

namespace vantrope {

// Turns the receiver's completed files into one folder opening and one message per burst.
// GUI thread only.
class ReceiveNotifier : public QObject
{
    Q_OBJECT

public:
    using OpenFolder = std::function<void(const std::string& folder)>;
    // title, then the names, one a line.
    using ShowMessage = std::function<void(const QString& title, const QString& text)>;

    static constexpr std::chrono::milliseconds kDefaultGap{3000};

    explicit ReceiveNotifier(OpenFolder openFolder, ShowMessage showMessage,
                             std::chrono::milliseconds gap = kDefaultGap);

    // A file was complete in the folder at the time given.
    void fileReceived(const std::string& folder, const std::string& name,
                      ReceiveBurst::Clock::time_point at);

    // The message for a burst: "3 件のファイルを受信しました" and at most kListedNames names.
    static constexpr int kListedNames = 10;
    static std::pair<QString, QString> message(const ReceiveBurst::Summary& burst);

private:
    void tell(const ReceiveBurst::Summary& burst);
    void quiet();

    OpenFolder openFolder_;
    ShowMessage showMessage_;
    ReceiveBurst burst_;
    QTimer timer_;
};

} // namespace vantrope
