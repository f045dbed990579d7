/*
 * Turns the send queue's worker-thread reports into what the user sees: a label over the panel,
 * the tray icon's tip and message boxes. A drop enters through send, which settles the question
 * about unsendable names before queueing. The queue then calls back through hooks that post each
 * report to the GUI thread, where showProgress and dropFinished update the display. busyChanged
 * tells listeners of each new drop and of the queue no longer being busy.
 */
#include "app/DropProgress.h"

#include "app/ErrorDisplay.h"
#include "app/SendMessages.h"
#include "app/SettingsFile.h"
#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"
#include "transfer/WireName.h"

#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <utility>

namespace vantrope {

namespace {

const QString kIdleToolTip = QStringLiteral("Vantrope");

SendQueueHooks hooksFor(DropProgress* owner, const std::function<void(SendProgress)>& progress,
                        const std::function<void(DropOutcome)>& finished)
{
    SendQueueHooks hooks;
    // The settings are read afresh at every drop, on the worker, as they would be on the GUI
    // thread.
    hooks.destination = settingsDestination;
    // Both run on the worker thread and hand over to the GUI thread.
    hooks.progress = [owner, progress](const SendProgress& p) {
        // The report is copied into the posted call, because the hook has returned by the time the
        // GUI thread runs it. With owner as context, Qt drops calls still pending when owner is
        // destroyed.
        QMetaObject::invokeMethod(
            owner, [progress, p] { progress(p); }, Qt::QueuedConnection);
    };
    hooks.finished = [owner, finished](const DropOutcome& o) {
        QMetaObject::invokeMethod(
            owner, [finished, o] { finished(o); }, Qt::QueuedConnection);
    };
    return hooks;
}

} // namespace

DropProgress::DropProgress(QWidget* parentPanel, std::function<void()> hideWindow, QObject* parent,
                           SenderOptions options)
    : QObject(parent), FLabel(new QLabel(parentPanel)), FHideWindow(std::move(hideWindow)),
      replaceQuestion_([parentPanel](const std::vector<std::string>& names) {
          QMessageBox box(QMessageBox::Question, QString::fromStdString(applicationTitle()),
                          QString::fromStdString(replaceQuestionMessage(names)),
                          QMessageBox::Yes | QMessageBox::No, parentPanel->window());
          // Names are shown as they are, never as markup.
          box.setTextFormat(Qt::PlainText);
          return box.exec() == QMessageBox::Yes;
      }),
      FQueue(hooksFor(
                 this, [this](const SendProgress& p) { showProgress(p); },
                 [this](const DropOutcome& o) { dropFinished(o); }),
             std::move(options))
{
    FLabel->setObjectName(QStringLiteral("FProgress"));
    FLabel->setGeometry(parentPanel->rect().adjusted(2, 2, -2, -2));
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setWordWrap(true);
    QFont font = FLabel->font();
    font.setPixelSize(11);
    FLabel->setFont(font);
    FLabel->setBackgroundRole(QPalette::Button);
    // A QLabel fills no background by default, so the panel beneath would show through the text.
    FLabel->setAutoFillBackground(true);
    FLabel->hide();
}

DropProgress::~DropProgress() = default;

void DropProgress::setTrayIcon(QSystemTrayIcon* icon)
{
    FTrayIcon = icon;
}

// The answer travels with the drop into the queue, so it must be known first; with no unsendable
// names nothing is asked and Refuse is passed. busyChanged(true) goes out for each drop, even
// while another is being sent.
void DropProgress::send(std::vector<std::string> paths)
{
    const std::vector<std::string> names = unsendableNames(paths);
    const bool replace = !names.empty() && replaceQuestion_(names);
    FQueue.enqueue(std::move(paths), replace ? Unsendable::Replace : Unsendable::Refuse);
    emit busyChanged(true);
}

void DropProgress::setReplaceQuestion(ReplaceQuestion question)
{
    replaceQuestion_ = std::move(question);
}

void DropProgress::cancel()
{
    FQueue.cancel();
}

bool DropProgress::busy() const
{
    return FQueue.busy();
}

QString DropProgress::progressText(const SendProgress& progress)
{
    // The index counts from zero, so 0 of 3 reads 1/3. The name goes in last: put in earlier, a
    // file name containing %2 would have a later value written into it.
    QString text = QStringLiteral("送信中 %1/%2\n%3\n")
                       .arg(progress.index + 1)
                       .arg(progress.count)
                       .arg(QString::fromStdString(progress.name));
    if (progress.waiting)
        return text + QStringLiteral("同じ送信先への別の送信を待っています");
    if (progress.size == 0 && progress.bytes == 0)
        return text + QStringLiteral("接続中");
    // A size of zero with bytes already sent counts as complete, which also avoids dividing by
    // zero. Otherwise the fraction is cut off: 2 of 3 bytes show as 66%.
    const int percent =
        progress.size > 0 ? static_cast<int>(100 * progress.bytes / progress.size) : 100;
    text += QStringLiteral("%1%").arg(percent);
    if (progress.bytesPerSecond > 0)
        text += QStringLiteral(" %1/s").arg(QLocale::c().formattedDataSize(
            static_cast<qint64>(progress.bytesPerSecond), 1, QLocale::DataSizeIecFormat));
    return text;
}

void DropProgress::showProgress(const SendProgress& progress)
{
    const QString text = progressText(progress);
    FLabel->setText(text);
    FLabel->show();
    setToolTip(kIdleToolTip + QStringLiteral(": ") + QString(text).replace('\n', ' '));
}

void DropProgress::dropFinished(const DropOutcome& outcome)
{
    setToolTip(kIdleToolTip);
    // While the queue is still busy, the label stays, the window is not hidden and
    // busyChanged(false) is held back.
    const bool idle = !FQueue.busy();
    switch (outcome.result) {
    case DropOutcome::Result::Sent:
        if (!outcome.skipped.empty()) {
            const std::string summary = dropSummaryMessage(outcome);
            // The label takes the summary's first line and the box all of it; without a line
            // break, find returns npos and substr keeps the whole text.
            FLabel->setText(QString::fromStdString(summary.substr(0, summary.find('\n'))));
            FLabel->show();
            showMessageBox(QMessageBox::Warning, QString::fromStdString(applicationTitle()),
                           QString::fromStdString(summary));
        } else if (idle) {
            FLabel->hide();
            if (FHideWindow)
                FHideWindow();
        }
        break;
    case DropOutcome::Result::Cancelled:
        FLabel->setText(QStringLiteral("送信を中止しました"));
        FLabel->show();
        break;
    case DropOutcome::Result::Failed:
        // With no error in the outcome, the label alone reports the failure. A single file's error
        // is rethrown so that handleErrors meets its original type.
        FLabel->setText(QStringLiteral("送信できませんでした"));
        FLabel->show();
        // A drop of one file says it all in its error; of more, how many went comes first.
        if (outcome.error && outcome.count > 1)
            showError(
                Exception(dropSummaryMessage(outcome) + "\n" + failureMessage(outcome.error)));
        else if (outcome.error)
            handleErrors([&] { std::rethrow_exception(outcome.error); });
        break;
    }
    if (idle)
        emit busyChanged(false);
}

void DropProgress::setToolTip(const QString& line)
{
    if (FTrayIcon)
        FTrayIcon->setToolTip(line);
}

} // namespace vantrope
