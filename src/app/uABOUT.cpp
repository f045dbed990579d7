/*
 * Lays out a dialog of fixed size by hand: a bevelled panel with a picture and four texts, and an
 * OK button below it. The constructor makes the children, which Qt deletes with the box as their
 * parent. Each showing by the program centres the box anew, and plain Esc is held back from
 * QDialog.
 */
#include "app/uABOUT.h"

#include "app/Pictures.h"
#include "app/TPanel.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace vantrope {

namespace {

// The size is measured from the text in the font inherited from the parent, so the box must have
// its font set before the first call.
QLabel* label(QWidget* parent, const char* name, const QPoint& at, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->move(at);
    label->adjustSize();
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFixedSize(273, 195);
    // Modal to its owner only: the tray icon keeps taking presses while the box is open.
    setWindowModality(Qt::WindowModal);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    QFont font;
    // The first two are the Japanese and the English name of one font; the others stand in where
    // it is not installed.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    font.setStyleHint(QFont::SansSerif);
    // Pixels rather than points, so the text keeps its proportion to the pixel coordinates below
    // whatever the font DPI is.
    font.setPixelSize(12);
    setFont(font);

    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(7, 7, 258, 148);
    Panel1->setBevels(TPanel::Bevel::Lowered, TPanel::Bevel::Raised);
    Panel1->setBackgroundRole(QPalette::Button);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(7, 7, 60, 53);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(aboutPicture());

    ProductName = label(Panel1, "ProductName", {81, 15}, QStringLiteral("Vantrope"));
    Version = label(Panel1, "Version", {81, 37}, QStringLiteral("Ver. 1.0"));
    MakerLabel = label(Panel1, "MakerLabel", {7, 73}, QStringLiteral("Larkspan Inc."));
    Comments = label(Panel1, "Comments", {7, 95}, QStringLiteral("N.Quillon"));
    Comments->setWordWrap(true);
    // With word wrap the height depends on the width, so it is worked out for 65 pixels and
    // replaces the size that label() gave.
    Comments->resize(65, Comments->heightForWidth(65));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(102, 165, 69, 23);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimized box is restored;
    // centring then would undo a move by the user.
    if (event->spontaneous())
        return;
    // Centred on the screen at every showing.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() places the corner of the frame, so the frame with its title bar is centred, not just
    // the client area.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    // The box has no cancel button, so Esc does not close it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog's own handler would reject the box on Esc, so it is not called; accepting the
        // event also keeps the key from going on to the parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vantrope
