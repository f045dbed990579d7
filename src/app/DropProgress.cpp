#include "app/DropProgress.h"

#include "app/ErrorDisplay.h"
#include "app/TransferService.h"

#include <QLabel>
#include <QLocale>
#include <QSystemTrayIcon>

#include <utility>

namespace vantrope {

namespace {

const QString kIdleToolTip = QStringLiteral("Vantrope");

} // namespace

DropProgress::DropProgress(TransferService& transfers, QWidget* parentPanel,
                           std::function<void()> hideWindow, QObject* parent)
    : QObject(parent), transfers_(transfers), label_(new QLabel(parentPanel)),
      hideWindow_(std::move(hideWindow))
{
    label_->setObjectName(QStringLiteral("progressLabel"));
    label_->setGeometry(parentPanel->rect().adjusted(2, 2, -2, -2));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    QFont font = label_->font();
    font.setPixelSize(11);
    label_->setFont(font);
    label_->setBackgroundRole(QPalette::Button);
    label_->setAutoFillBackground(true);
    label_->hide();
    connect(&transfers_, &TransferService::sendProgress, this, &DropProgress::showProgress);
    connect(&transfers_, &TransferService::dropFinished, this, &DropProgress::dropFinished);
}

void DropProgress::setTrayIcon(QSystemTrayIcon* icon)
{
    trayIcon_ = icon;
}

void DropProgress::send(std::vector<std::string> paths)
{
    transfers_.send(std::move(paths));
    emit busyChanged(true);
}

void DropProgress::cancel()
{
    transfers_.cancelSend();
}

bool DropProgress::busy() const
{
    return transfers_.sending();
}

QString DropProgress::progressText(const SendProgress& progress)
{
    QString text = QStringLiteral("送信中 %1/%2\n%3\n")
                       .arg(progress.index + 1)
                       .arg(progress.count)
                       .arg(QString::fromStdString(progress.name));
    if (progress.waiting)
        return text + QStringLiteral("同じ送信先への別の送信を待っています");
    if (progress.size == 0 && progress.bytes == 0)
        return text + QStringLiteral("接続中");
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
    label_->setText(text);
    label_->show();
    setToolTip(kIdleToolTip + QStringLiteral(": ") + QString(text).replace('\n', ' '));
}

void DropProgress::dropFinished(const DropOutcome& outcome)
{
    setToolTip(kIdleToolTip);
    const bool idle = !transfers_.sending();
    switch (outcome.result) {
    case DropOutcome::Result::Sent:
        if (idle) {
            label_->hide();
            if (hideWindow_)
                hideWindow_();
        }
        break;
    case DropOutcome::Result::Cancelled:
        label_->setText(QStringLiteral("送信を中止しました"));
        label_->show();
        break;
    case DropOutcome::Result::Failed:
        label_->setText(QStringLiteral("送信できませんでした"));
        label_->show();
        if (outcome.error)
            handleErrors([&] { std::rethrow_exception(outcome.error); });
        break;
    }
    if (idle)
        emit busyChanged(false);
}

void DropProgress::setToolTip(const QString& line)
{
    if (trayIcon_)
        trayIcon_->setToolTip(line);
}

} // namespace vantrope
