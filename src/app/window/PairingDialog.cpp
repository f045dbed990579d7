/*
 * Shows a pairing code and reports through one signal whether the user confirmed it. The buttons,
 * closing the dialog and the timer all lead to accept() or reject(), and both of these end in
 * done(), the one place that answers. The request is copied, so the caller's may go away while the
 * dialog is open.
 */
#include "app/window/PairingDialog.h"

#include "transfer/PrintableText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrope {

PairingDialog::PairingDialog(const PairingRequest& request, std::chrono::milliseconds answerTime,
                             QWidget* parent)
    : QDialog(parent), request_(request)
{
    // The code in the title too: it is what a task bar or window list shows of the dialog.
    setWindowTitle(tr("ペアリングの確認 (%1)").arg(QString::fromStdString(request.code)));
    // A peer without a name is shown by its address, which then appears twice in the sentence.
    const QString peer = QString::fromStdString(
        printableText(request.peerName.empty() ? request.address : request.peerName, 200));
    const QString address = QString::fromStdString(request.address);
    auto* text = new QLabel(
        request.outgoing
            ? tr("%1 (%2) とペアリングします。相手の画面のコードがこのコードと同じか確かめてくだ"
                 "さい。")
                  .arg(peer, address)
            : tr("%1 (%2) がペアリングを求めています。相手の画面のコードがこのコードと同じか確か"
                 "めてください。")
                  .arg(peer, address),
        this);
    text->setWordWrap(true);
    auto* code = new QLabel(QString::fromStdString(request.code), this);
    code->setObjectName(QStringLiteral("pairingCode"));
    QFont large = code->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    code->setFont(large);
    code->setAlignment(Qt::AlignCenter);
    auto* match = new QPushButton(tr("コードが一致します"), this);
    match->setObjectName(QStringLiteral("pairingMatchButton"));
    auto* noMatch = new QPushButton(tr("一致しません"), this);
    noMatch->setObjectName(QStringLiteral("pairingNoMatchButton"));
    // Nothing is trusted by a stray Enter.
    noMatch->setDefault(true);
    connect(match, &QPushButton::clicked, this, &QDialog::accept);
    connect(noMatch, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(match);
    buttons->addWidget(noMatch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(code);
    layout->addLayout(buttons);

    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, &QDialog::reject);
    // The time runs from construction, not from the first showing, so a dialog shown late leaves
    // the user less of it.
    timeout_.start(answerTime);
}

void PairingDialog::done(int result)
{
    // Stopped so that the timer cannot reject a dialog that is already finished.
    timeout_.stop();
    if (!answered_) {
        // Set before the signal, as a receiver may close the dialog from its slot and so enter
        // done() again; the second pass then emits nothing.
        answered_ = true;
        emit answered(request_.id, result == QDialog::Accepted);
    }
    QDialog::done(result);
}

} // namespace vantrope
