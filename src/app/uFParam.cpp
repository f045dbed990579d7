#include "app/uFParam.h"

#include "app/ErrorDisplay.h"
#include "app/SettingsFile.h"
#include "platform/Exceptions.h"
#include "platform/HostPortRules.h"
#include "platform/IniFile.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace vantrope {

namespace {

const QString kFolderChooserTitle = QStringLiteral("フォルダの指定");

template <typename Widget> Widget* place(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QFrame* bevel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* frame = place<QFrame>(parent, name, geometry);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return frame;
}

QLabel* label(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* label = place<QLabel>(parent, name, geometry);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // The listed widths fit the text in the original font; where the fallback font draws it
    // wider, the label grows to the right instead of cutting the text off.
    label->resize(std::max(geometry.width(), label->sizeHint().width()), geometry.height());
    return label;
}

QPushButton* button(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* button = place<QPushButton>(parent, name, geometry);
    button->setText(text);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

Qt::KeyboardModifiers modifiersOf(const QKeyEvent* event)
{
    return event->modifiers() & ~Qt::KeypadModifier;
}

// The settings file keeps a value on one line and reads back at most kMaxValueBytes of it: a
// folder it would cut or break could never be saved into.
void checkSaveFolder(const QString& folder)
{
    const QByteArray bytes = folder.toUtf8();
    if (bytes.contains('\n') || bytes.contains('\r'))
        throw Exception(
            "保存先フォルダのパスに改行が含まれているため、設定ファイルに保存できません");
    if (static_cast<std::size_t>(bytes.size()) > IniFile::kMaxValueBytes)
        throw Exception("保存先フォルダのパスが " + std::to_string(bytes.size()) +
                        " バイトあり、設定ファイルに保存できる " +
                        std::to_string(IniFile::kMaxValueBytes) + " バイトを超えています");
}

} // namespace

TfrmParam::TfrmParam(QWidget* parent)
    // A dialog to the window system, so that it is transient for the main window and gets no
    // taskbar button of its own; with the frame buttons of an ordinary window.
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      FMainWindow(this), FChooseFolder(makeFolderDialogChooser(kFolderChooserTitle))
{
    setObjectName(QStringLiteral("frmParam"));
    setWindowTitle(QStringLiteral("パラメタ設定"));
    resize(336, 268);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    // The program lives in the tray; closing this window must never end it.
    setAttribute(Qt::WA_QuitOnClose, false);

    Bevel1 = bevel(this, "Bevel1", {8, 8, 321, 113});
    Bevel2 = bevel(this, "Bevel2", {8, 127, 321, 109});
    Label1 = label(this, "Label1", {24, 16, 87, 13}, QStringLiteral("クライアント側設定"));
    Label2 = label(this, "Label2", {24, 136, 76, 13}, QStringLiteral("サーバー側設定"));
    Label3 = label(this, "Label3", {32, 40, 75, 13}, QStringLiteral("送信先ホスト名"));
    Label4 = label(this, "Label4", {32, 72, 76, 13}, QStringLiteral("接続ポート番号"));
    EditRmhost = place<QLineEdit>(this, "EditRmhost", {120, 37, 145, 21});
    EditPortC = place<QLineEdit>(this, "EditPortC", {120, 64, 145, 21});
    btnset = button(this, "btnset", {256, 242, 75, 25}, QStringLiteral("設定"));
    Label5 = label(this, "Label5", {32, 168, 76, 13}, QStringLiteral("接続ポート番号"));
    EditPortS = place<QLineEdit>(this, "EditPortS", {120, 165, 145, 21});
    Label6 = label(this, "Label6", {32, 200, 71, 13}, QStringLiteral("保存先フォルダ"));
    EditDir = place<QLineEdit>(this, "EditDir", {120, 197, 145, 21});
    btnDir = button(this, "btnDir", {271, 195, 49, 25}, QStringLiteral("参照"));

    setTabOrder(EditRmhost, EditPortC);
    setTabOrder(EditPortC, EditPortS);
    setTabOrder(EditPortS, btnset);
    setTabOrder(btnset, EditDir);
    setTabOrder(EditDir, btnDir);

    // Key preview: the form sees every key before the focused control does.
    for (QWidget* control : {static_cast<QWidget*>(EditRmhost), static_cast<QWidget*>(EditPortC),
                             static_cast<QWidget*>(EditPortS), static_cast<QWidget*>(btnset),
                             static_cast<QWidget*>(EditDir), static_cast<QWidget*>(btnDir)})
        control->installEventFilter(this);

    connect(btnset, &QPushButton::clicked, this, &TfrmParam::btnsetClick);
    connect(btnDir, &QPushButton::clicked, this, &TfrmParam::btnDirClick);
}

TfrmParam::~TfrmParam()
{
    if (FModalLoop)
        FModalLoop->exit();
}

void TfrmParam::exec()
{
    if (FModalLoop)
        return;
    QPointer<TfrmParam> alive(this);
    QEventLoop loop;
    FModalLoop = &loop;
    // Modal to the window that owns it, so that the tray icon, which is a window of its own,
    // keeps taking presses while the dialog is open.
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    show();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!alive)
        return;
    FModalLoop = nullptr;
    setWindowModality(Qt::NonModal);
}

void TfrmParam::setMainWindow(QWidget* mainWindow)
{
    FMainWindow = mainWindow;
}

void TfrmParam::setFolderChooser(FolderChooser chooser)
{
    FChooseFolder = chooser ? std::move(chooser) : makeFolderDialogChooser(kFolderChooserTitle);
}

void TfrmParam::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (!visible && FModalLoop)
        FModalLoop->exit();
}

void TfrmParam::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show is the window system restoring a minimised window, not an opening.
    if (event->spontaneous())
        return;
    FormShow();
    // The focus needs no help: Qt returns it to the control that had it when the window was
    // hidden, and at the first opening gives it to the first control in the tab order.
}

void TfrmParam::closeEvent(QCloseEvent* event)
{
    // Every way of closing saves, so every way checks first: a value that cannot work is said
    // while the user can still mend it, and the dialog stays.
    if (!inputUsable()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TfrmParam::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A focused push button takes a plain Enter as a press before any character arises.
    if (auto* pushButton = qobject_cast<QPushButton*>(watched);
        pushButton && isEnter(key) && modifiersOf(key) == Qt::NoModifier) {
        pushButton->click();
        return true;
    }
    return FormKeyPress(key);
}

void TfrmParam::FormShow()
{
    const Settings settings = readSettings();
    EditRmhost->setText(QString::fromStdString(settings.remoteHost));
    EditPortC->setText(QString::fromStdString(settings.remotePort));
    EditPortS->setText(QString::fromStdString(settings.localPort));
    EditDir->setText(QString::fromStdString(settings.localDir));
}

void TfrmParam::FormClose()
{
    writeSettings({.remoteHost = EditRmhost->text().toStdString(),
                   .remotePort = EditPortC->text().toStdString(),
                   .localPort = EditPortS->text().toStdString(),
                   .localDir = EditDir->text().toStdString()});
}

bool TfrmParam::FormKeyPress(QKeyEvent* event)
{
    // Enter and Shift+Enter type a carriage return; Ctrl and Alt with Enter do not.
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    if (!isEnter(event) || (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier))
        return false;
    focusNextChild();
    return true;
}

bool TfrmParam::inputUsable()
{
    bool usable = false;
    handleErrors([&] {
        checkPortRange(EditPortC->text().toStdString());
        checkPortRange(EditPortS->text().toStdString());
        checkSaveFolder(EditDir->text());
        usable = true;
    });
    return usable;
}

void TfrmParam::btnsetClick()
{
    close();
}

void TfrmParam::btnDirClick()
{
    QWidget* reference = FMainWindow ? FMainWindow.data() : this;
    if (const std::optional<QString> folder = FChooseFolder(this, reference))
        EditDir->setText(*folder);
}

} // namespace vantrope
