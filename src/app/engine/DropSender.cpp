/*
 * Sends dropped files through TransferService and shows their progress and outcome. send asks
 * about names that cannot go as they are and queues the paths; the service's signals then lead to
 * showProgress while a drop runs and to dropFinished at its end. One label serves both: progress
 * text stays until it is replaced or hidden at the end, while an end status is hidden by
 * statusTimer_. busyChanged(true) follows a queued drop, and busyChanged(false) comes when a drop
 * ends with nothing else being sent.
 */
#include "app/engine/DropSender.h"

#include "app/engine/TransferService.h"
#include "app/texts/ErrorMessages.h"
#include "app/texts/MessageTexts.h"
#include "app/texts/SendMessages.h"
#include "app/window/ErrorDisplay.h"
#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"
#include "transfer/WireName.h"

#include <QLabel>
#include <QMessageBox>

#include <utility>

namespace vantrope {

DropSender::DropSender(TransferService& transfers, QWidget* parentPanel,
                       std::function<void()> hideWindow, QObject* parent)
    : QObject(parent), transfers_(transfers), label_(new QLabel(parentPanel)),
      hideWindow_(std::move(hideWindow)),
      replaceQuestion_([parentPanel](const std::vector<std::string>& names) {
          QMessageBox box(QMessageBox::Question, QString::fromStdString(applicationTitle()),
                          QString::fromStdString(replaceQuestionMessage(names)),
                          QMessageBox::Yes | QMessageBox::No, parentPanel->window());
          // Names are shown as they are, never as markup.
          box.setTextFormat(Qt::PlainText);
          return box.exec() == QMessageBox::Yes;
      })
{
    label_->setObjectName(QStringLiteral("progressLabel"));
    // Two pixels in from each edge: a 100 by 40 panel gives a 96 by 36 label.
    label_->setGeometry(parentPanel->rect().adjusted(2, 2, -2, -2));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    QFont font = label_->font();
    font.setPixelSize(11);
    label_->setFont(font);
    label_->setBackgroundRole(QPalette::Button);
    // The filled background covers what the panel shows beneath the label.
    label_->setAutoFillBackground(true);
    label_->hide();
    statusTimer_.setSingleShot(true);
    statusTimer_.setInterval(kStatusTime);
    connect(&statusTimer_, &QTimer::timeout, label_, &QLabel::hide);
    connect(&transfers_, &TransferService::sendProgress, this, &DropSender::showProgress);
    connect(&transfers_, &TransferService::dropFinished, this, &DropSender::dropFinished);
}

void DropSender::setStatusTime(std::chrono::milliseconds time)
{
    statusTimer_.setInterval(time);
}

void DropSender::send(std::vector<std::string> paths)
{
    const std::vector<std::string> names = unsendableNames(paths);
    // The question comes up only when some name needs it; without a yes, Unsendable::Refuse goes
    // along.
    const bool replace = !names.empty() && replaceQuestion_(names);
    // How the last drop ended is old news once another is on its way.
    if (statusTimer_.isActive()) {
        statusTimer_.stop();
        label_->hide();
    }
    transfers_.send(std::move(paths), replace ? Unsendable::Replace : Unsendable::Refuse);
    emit busyChanged(true);
}

void DropSender::setReplaceQuestion(ReplaceQuestion question)
{
    replaceQuestion_ = std::move(question);
}

void DropSender::cancel()
{
    transfers_.cancelSend();
}

bool DropSender::busy() const
{
    return transfers_.sending();
}

QString DropSender::progressText(const SendProgress& progress)
{
    QString text = tr("送信中 %1/%2\n%3\n")
                       .arg(QString::number(progress.index + 1), QString::number(progress.count),
                            QString::fromStdString(progress.name));
    // Waiting is tested first, since the size and byte tests below would otherwise show a waiting
    // file as connecting or as a percentage.
    if (progress.waiting)
        return text + tr("この端末からの別の送信が終わるのを待っています");
    if (progress.size == 0 && progress.bytes == 0)
        return text + tr("接続中");
    // Rounds down: 999 of 1000 bytes gives 99. A size of zero with bytes already counted gives
    // 100, which also avoids dividing by zero.
    const int percent =
        progress.size > 0 ? static_cast<int>(100 * progress.bytes / progress.size) : 100;
    text += QStringLiteral("%1%").arg(percent);
    if (progress.bytesPerSecond > 0)
        text += QStringLiteral(" %1/s").arg(
            dataSizeText(static_cast<long long>(progress.bytesPerSecond)));
    return text;
}

void DropSender::showProgress(const SendProgress& progress)
{
    const QString text = progressText(progress);
    // A status timer still running from the last drop would hide the label in the middle of this
    // one.
    statusTimer_.stop();
    label_->setText(text);
    label_->show();
    setProgressLine(QString(text).replace('\n', ' '));
}

void DropSender::dropFinished(const DropOutcome& outcome)
{
    setProgressLine({});
    // Another drop may already be waiting; then the window stays open and busyChanged(false) is
    // held back.
    const bool idle = !transfers_.sending();
    switch (outcome.result) {
    case DropOutcome::Result::Sent:
        // Sent also covers drops where files were skipped or left out, or where waiting was given
        // up; these get a box and do not hide the window.
        if (!outcome.skipped.empty() || !outcome.leftOut.empty() ||
            outcome.gaveUpWaitingAfter.count() > 0) {
            const std::string summary = dropSummaryMessage(outcome);
            // The label takes the first line and the box the whole text; without a line break find
            // gives npos and substr returns everything.
            showStatus(QString::fromStdString(summary.substr(0, summary.find('\n'))));
            showMessageBox(QMessageBox::Warning, QString::fromStdString(applicationTitle()),
                           QString::fromStdString(summary));
        } else if (idle) {
            label_->hide();
            if (hideWindow_)
                hideWindow_();
        }
        break;
    case DropOutcome::Result::Cancelled:
        showStatus(tr("送信を中止しました"));
        // Over the link the receiver told what it had stored before the cut.
        if (!outcome.linkFiles.empty())
            showMessageBox(QMessageBox::Information, QString::fromStdString(applicationTitle()),
                           tr("送信を中止しました") + QLatin1Char('\n') +
                               QString::fromStdString(dropSummaryMessage(outcome)));
        break;
    case DropOutcome::Result::Failed:
        showStatus(tr("送信できませんでした"));
        // A drop of one file says it all in its error; of more, how many went comes first.
        if (outcome.error) {
            const std::string lead =
                outcome.count > 1 ? dropSummaryMessage(outcome) + "\n" : std::string();
            try {
                // An exception_ptr gives no access to what it holds, so it is rethrown to get the
                // exception that showError needs.
                std::rethrow_exception(outcome.error);
            } catch (const std::exception& error) {
                showError(error, lead);
            }
        }
        break;
    }
    if (idle)
        emit busyChanged(false);
}

void DropSender::showStatus(const QString& text)
{
    label_->setText(text);
    label_->show();
    // Starting a running timer restarts it, so a new status gets its full time.
    statusTimer_.start();
}

void DropSender::setProgressLine(const QString& line)
{
    progressLine_ = line;
    emit progressLineChanged();
}

} // namespace vantrope
