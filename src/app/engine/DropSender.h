#pragma once

#include "transfer/SendQueue.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QWidget;

namespace vantrope {

class TransferService;

// The window's drops, sent by the transfers: shows how far they have come in a label over the
// window's panel and in a line for the tray icon's tooltip, and what they came to. A drop that goes
// out whole hides the window once nothing else waits; one with
// skipped files says how many went and why the others did not, and one that a failure ended shows
// the error display, both leaving the window as it is; a cancel says so in the label, and over
// the link also in a box with what the peer had stored. Over the link the summary names the
// files stored and under which names, and why the peer did not store the others. What the
// label says of an ended drop goes with the next drop or after statusTime. GUI thread only.
class DropSender : public QObject
{
    Q_OBJECT

public:
    // The label is placed over parentPanel and shown only while there is something to say.
    DropSender(TransferService& transfers, QWidget* parentPanel, std::function<void()> hideWindow,
               QObject* parent = nullptr);

    // How long the label tells how the last drop ended.
    static constexpr std::chrono::milliseconds kStatusTime{30000};

    QLabel* label() const { return label_; }
    // Tests wait less.
    void setStatusTime(std::chrono::milliseconds time);
    // The progress of the drop being sent, on one line; empty while nothing is sent.
    const QString& progressLine() const { return progressLine_; }

    // Queues the drop; the destination is read from the settings when it starts. When names of
    // the drop cannot be sent, asks once whether they go with "_" for each such character; if
    // not, those files are skipped.
    void send(std::vector<std::string> paths);
    // Answers that question instead of a Yes/No box (tests).
    using ReplaceQuestion = std::function<bool(const std::vector<std::string>& names)>;
    void setReplaceQuestion(ReplaceQuestion question);
    // Cuts off the file in flight and drops what waits.
    void cancel();
    bool busy() const;

    // "送信中 2/5", the name, and "45% 12.9 MB/s" (or "接続中" before the content flows, or
    // "この端末からの別の送信が終わるのを待っています" while another sender of this machine goes
    // first, whatever its destination).
    static QString progressText(const SendProgress& progress);

signals:
    void busyChanged(bool busy);
    void progressLineChanged();

private:
    void showProgress(const SendProgress& progress);
    void dropFinished(const DropOutcome& outcome);
    void setProgressLine(const QString& line);
    // Shows how a drop ended, until the next drop or statusTime.
    void showStatus(const QString& text);

    TransferService& transfers_;
    QLabel* label_;
    QString progressLine_;
    QTimer statusTimer_;
    std::function<void()> hideWindow_;
    ReplaceQuestion replaceQuestion_;
};

} // namespace vantrope
