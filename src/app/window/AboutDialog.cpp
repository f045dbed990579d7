/*
 * Builds a fixed-size box from children at hand-set pixel positions, with no layout to move them
 * later. The constructor does all the arranging; after that the two event handlers only place the
 * window when it is shown and hold back Esc. The icon and texts are children of the bevelled panel
 * and use its coordinates, while the button sits in the dialog's own.
 */
#include "app/window/AboutDialog.h"

#include "app/window/BevelPanel.h"
#include "app/window/Pictures.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace vantrope {

namespace {

// adjustSize measures the text in the font the label inherits at that moment, so the dialog's font
// has to be set before the first call.
QLabel* label(QWidget* parent, const QPoint& at, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->move(at);
    label->adjustSize();
    return label;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("バージョン情報"));
    setFixedSize(273, 195);
    // Modal to its owner only: the tray icon keeps taking presses while the box is open.
    setWindowModality(Qt::WindowModal);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    setFont(font);

    auto* panel = new BevelPanel(this);
    // The panel ends at y = 7 + 148 = 155, ten pixels above the button.
    panel->setGeometry(7, 7, 258, 148);
    panel->setBevels(BevelPanel::Bevel::Lowered, BevelPanel::Bevel::Raised);
    panel->setBackgroundRole(QPalette::Button);

    auto* icon = new QLabel(panel);
    icon->setGeometry(7, 7, 60, 53);
    icon->setScaledContents(true);
    icon->setPixmap(aboutPicture());

    label(panel, {81, 15}, QStringLiteral("Vantrope"));
    label(panel, {81, 37}, QStringLiteral("Ver. " VANTROPE_VERSION));
    label(panel, {7, 73}, QStringLiteral("Larkspan Inc."));
    QLabel* comments = label(panel, {7, 95}, QStringLiteral("N.Quillon"));
    comments->setWordWrap(true);
    // Once wrapping is on, the height depends on the width, so it is asked for at the 65 pixels
    // the label gets.
    comments->resize(65, comments->heightForWidth(65));

    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setGeometry(102, 165, 69, 23);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as after minimizing, and must not undo a
    // move by the user.
    if (event->spontaneous())
        return;
    // Centred on the screen at every showing.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
}

void AboutDialog::keyPressEvent(QKeyEvent* event)
{
    // The box has no cancel button, so Esc does not close it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vantrope
