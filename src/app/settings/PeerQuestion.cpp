/*
 * Asks for a peer's name, and unless only the name is wanted also its host and port, in a modal
 * dialog built anew for each question. The answer is a changed copy of the peer passed in, or
 * nothing on cancel, so the caller's own peer is never altered here.
 */
#include "app/settings/PeerQuestion.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace vantrope {

namespace {

// The form layout makes the label the field's buddy, so the letter after & in the label, as in
// (&N), moves the focus to this field.
QLineEdit* edit(QDialog& box, QFormLayout& form, const char* name, const QString& label,
                const std::string& value)
{
    auto* line = new QLineEdit(QString::fromStdString(value), &box);
    line->setObjectName(QLatin1String(name));
    form.addRow(label, line);
    return line;
}

std::optional<SavedPeer> ask(QWidget* parent, const QString& title, const SavedPeer& initial,
                             bool nameOnly)
{
    QDialog box(parent);
    box.setObjectName(QStringLiteral("peerQuestion"));
    box.setWindowTitle(title);
    auto* form = new QFormLayout(&box);
    QLineEdit* name =
        edit(box, *form, "peerNameEdit",
             QCoreApplication::translate("vantrope::PeerQuestion", "名前(&N):"), initial.name);
    // Both stay null when only the name is asked for, and the code after the dialog relies on that
    // to tell which fields exist.
    QLineEdit* host = nullptr;
    QLineEdit* port = nullptr;
    if (!nameOnly) {
        host = edit(box, *form, "peerHostEdit",
                    QCoreApplication::translate("vantrope::PeerQuestion", "ホスト(&H):"),
                    initial.host);
        host->setPlaceholderText(
            QCoreApplication::translate("vantrope::PeerQuestion", "例: 192.168.1.20"));
        port = edit(box, *form, "peerPortEdit",
                    QCoreApplication::translate("vantrope::PeerQuestion", "ポート番号(&P):"),
                    initial.port);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    buttons->button(QDialogButtonBox::Ok)
        ->setText(QCoreApplication::translate("vantrope::PeerQuestion", "OK"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(QCoreApplication::translate("vantrope::PeerQuestion", "キャンセル"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    name->selectAll();
    // exec() returns once the dialog is closed, but box lives until the function ends, so its
    // fields can still be read below.
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    SavedPeer peer = initial;
    peer.name = name->text().toStdString();
    if (host)
        peer.host = host->text().toStdString();
    if (port)
        peer.port = port->text().toStdString();
    return peer;
}

} // namespace

PeerQuestion makePeerQuestionBox()
{
    return ask;
}

} // namespace vantrope
