#include "app/settings/SettingsDialog.h"

#include "app/settings/FileManagerScriptsBox.h"
#include "app/settings/PeersBox.h"
#include "app/settings/ReceiveOptionsDialog.h"
#include "app/settings/SettingsModel.h"
#include "app/window/ErrorDisplay.h"
#include "platform/Exceptions.h"
#include "platform/Fingerprint.h"
#include "platform/HostPortRules.h"
#include "platform/IniFile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace vantrope {

namespace {

QString folderChooserTitle()
{
    return QCoreApplication::translate("vantrope::SettingsDialog", "フォルダの指定");
}

constexpr QSize kOriginalSize(336, 268);
// The address text's place below the 設定 button.
constexpr int kAddressesLeft = 8;
constexpr int kAddressesTop = 274;
constexpr int kAddressesWidth = 321;
// Below the address text, which grows with the machine's addresses.
constexpr int kScriptsBoxGap = 6;
constexpr int kBottomMargin = 8;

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
            QCoreApplication::translate(
                "vantrope::SettingsDialog",
                "保存先フォルダのパスに改行が含まれているため、設定ファイルに保存できません")
                .toStdString());
    if (static_cast<std::size_t>(bytes.size()) > IniFile::kMaxValueBytes)
        throw Exception(
            QCoreApplication::translate("vantrope::SettingsDialog",
                                        "保存先フォルダのパスが %1 "
                                        "バイトあり、設定ファイルに保存できる %2 "
                                        "バイトを超えています")
                .arg(QString::number(bytes.size()), QString::number(IniFile::kMaxValueBytes))
                .toStdString());
}

} // namespace

SettingsDialog::SettingsDialog(SettingsModel& settings, QWidget* parent)
    // A dialog to the window system, so that it is transient for the main window and gets no
    // taskbar button of its own; with the frame buttons of an ordinary window.
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      settings_(settings), mainWindow_(this),
      chooseFolder_(makeFolderDialogChooser(folderChooserTitle())),
      askCreateFolder_(makeCreateFolderBox())
{
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(tr("パラメタ設定"));
    resize(kOriginalSize);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    // The program lives in the tray; closing this window must never end it.
    setAttribute(Qt::WA_QuitOnClose, false);

    bevel(this, "clientFrame", {8, 8, 321, 113});
    bevel(this, "serverFrame", {8, 127, 321, 109});
    label(this, "clientHeading", {24, 16, 87, 13}, tr("クライアント側設定"));
    label(this, "serverHeading", {24, 136, 76, 13}, tr("サーバー側設定"));
    label(this, "remoteHostLabel", {32, 40, 75, 13}, tr("送信先ホスト名"));
    label(this, "remotePortLabel", {32, 72, 76, 13}, tr("接続ポート番号"));
    remoteHostEdit_ = place<QLineEdit>(this, "remoteHostEdit", {120, 37, 145, 21});
    remotePortEdit_ = place<QLineEdit>(this, "remotePortEdit", {120, 64, 145, 21});
    doneButton_ = button(this, "doneButton", {256, 242, 75, 25}, tr("設定"));
    label(this, "localPortLabel", {32, 168, 76, 13}, tr("接続ポート番号", "local"));
    localPortEdit_ = place<QLineEdit>(this, "localPortEdit", {120, 165, 145, 21});
    label(this, "saveFolderLabel", {32, 200, 71, 13}, tr("保存先フォルダ"));
    saveFolderEdit_ = place<QLineEdit>(this, "saveFolderEdit", {120, 197, 145, 21});
    browseButton_ = button(this, "browseButton", {271, 195, 49, 25}, tr("参照"));
    // The edit is narrow: a short hint inside, the whole of it when the pointer rests there.
    remoteHostEdit_->setPlaceholderText(tr("例: 192.168.1.20"));
    remoteHostEdit_->setToolTip(tr("相手のアドレス (例: 192.168.1.20)"));
    addresses_ = new ListeningAddresses(this);
    addresses_->move(kAddressesLeft, kAddressesTop);

    setTabOrder(remoteHostEdit_, remotePortEdit_);
    setTabOrder(remotePortEdit_, localPortEdit_);
    setTabOrder(localPortEdit_, doneButton_);
    setTabOrder(doneButton_, saveFolderEdit_);
    setTabOrder(saveFolderEdit_, browseButton_);
    // In the free corner left of 設定: no control above moves and the dialog keeps its size.
    receiveOptionsButton_ =
        button(this, "receiveOptionsButton", {8, 242, 120, 25}, tr("受信オプション..."));
    setTabOrder(browseButton_, receiveOptionsButton_);
    receiveOptionsDialog_ = new ReceiveOptionsDialog(settings_, this);
    scriptsBox_ = new FileManagerScriptsBox(this);
    setTabOrder(receiveOptionsButton_, scriptsBox_);
    fingerprintEdit_ = new QLineEdit(this);
    fingerprintEdit_->setObjectName(QStringLiteral("fingerprintEdit"));
    fingerprintEdit_->setReadOnly(true);
    fingerprintEdit_->setToolTip(tr("この端末の指紋: ペアリングのとき相手の端末で確かめられます"));
    fingerprintEdit_->hide();
    setTabOrder(scriptsBox_, fingerprintEdit_);
    peersBox_ = new PeersBox(this);
    QWidget* previous = fingerprintEdit_;
    for (QWidget* control : peersBox_->controls())
        setTabOrder(std::exchange(previous, control), control);

    // The dialog sees every key before the focused control does.
    for (QWidget* control : std::initializer_list<QWidget*>{
             remoteHostEdit_, remotePortEdit_, localPortEdit_, doneButton_, saveFolderEdit_,
             browseButton_, receiveOptionsButton_, scriptsBox_})
        control->installEventFilter(this);

    connect(doneButton_, &QPushButton::clicked, this, &QWidget::close);
    connect(browseButton_, &QPushButton::clicked, this, &SettingsDialog::browseForFolder);
    connect(receiveOptionsButton_, &QPushButton::clicked, receiveOptionsDialog_,
            &ReceiveOptionsDialog::exec);
    connectPeers();
}

SettingsDialog::~SettingsDialog()
{
    if (modalLoop_)
        modalLoop_->exit();
}

void SettingsDialog::exec()
{
    if (modalLoop_)
        return;
    QPointer<SettingsDialog> alive(this);
    QEventLoop loop;
    modalLoop_ = &loop;
    // Modal to the window that owns it, so that the tray icon, which is a window of its own,
    // keeps taking presses while the dialog is open.
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    show();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!alive)
        return;
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
}

void SettingsDialog::setMainWindow(QWidget* mainWindow)
{
    mainWindow_ = mainWindow;
}

void SettingsDialog::setFolderChooser(FolderChooser chooser)
{
    chooseFolder_ = chooser ? std::move(chooser) : makeFolderDialogChooser(folderChooserTitle());
}

void SettingsDialog::setCreateFolderQuestion(CreateFolderQuestion question)
{
    askCreateFolder_ = question ? std::move(question) : makeCreateFolderBox();
}

void SettingsDialog::setListeningPort(ListeningAddresses::PortSource port)
{
    addresses_->setPortSource(std::move(port));
}

void SettingsDialog::presetNextOpening(const Settings& settings)
{
    preset_ = settings;
}

void SettingsDialog::connectPeers()
{
    // The peers list's buttons take Enter as the dialog's other buttons do; the list itself
    // takes it as choosing the row.
    for (QWidget* control : peersBox_->controls())
        if (qobject_cast<QPushButton*>(control))
            control->installEventFilter(this);
    connect(peersBox_, &PeersBox::chosen, this, [this](const SavedPeer& peer) {
        remoteHostEdit_->setText(QString::fromStdString(peer.host));
        remotePortEdit_->setText(QString::fromStdString(peer.port));
    });
    auto follow = [this] {
        peersBox_->setDestination(remoteHostEdit_->text().toStdString(),
                                  remotePortEdit_->text().toStdString());
    };
    connect(remoteHostEdit_, &QLineEdit::textChanged, this, follow);
    connect(remotePortEdit_, &QLineEdit::textChanged, this, follow);
    connect(peersBox_, &PeersBox::pairingAsked, this, &SettingsDialog::pairingAsked);
    connect(peersBox_, &PeersBox::unpairingAsked, this, &SettingsDialog::unpairingAsked);
}

void SettingsDialog::setFoundPeers(std::vector<FoundService> found)
{
    peersBox_->setFound(std::move(found));
}

void SettingsDialog::refreshPins()
{
    peersBox_->refreshPins();
}

void SettingsDialog::setFindingUnavailable(const QString& reason)
{
    peersBox_->setFindingUnavailable(reason);
    fitBelowControls();
}

void SettingsDialog::setPinSource(std::function<std::vector<PairedPeer>()> pins)
{
    peersBox_->setPinSource(std::move(pins));
}

void SettingsDialog::setPeerQuestion(PeerQuestion question)
{
    peersBox_->setPeerQuestion(std::move(question));
}

void SettingsDialog::fitBelowControls()
{
    addresses_->resize(kAddressesWidth, addresses_->heightForWidth(kAddressesWidth));
    scriptsBox_->setGeometry(kAddressesLeft, addresses_->geometry().bottom() + 1 + kScriptsBoxGap,
                             kAddressesWidth, scriptsBox_->sizeHint().height());
    int bottom = scriptsBox_->geometry().bottom() + 1;
    if (!fingerprintEdit_->isHidden()) {
        fingerprintEdit_->setGeometry(kAddressesLeft, bottom + kScriptsBoxGap, kAddressesWidth,
                                      fingerprintEdit_->sizeHint().height());
        bottom = fingerprintEdit_->geometry().bottom() + 1;
    }
    peersBox_->setGeometry(kAddressesLeft, bottom + kScriptsBoxGap, kAddressesWidth,
                           peersBox_->sizeHint().height());
    bottom = peersBox_->geometry().bottom() + 1;
    resize(width(), std::max(height(), bottom + kBottomMargin));
}

void SettingsDialog::setFingerprint(const std::string& fingerprint)
{
    fingerprintEdit_->setText(
        tr("この端末の指紋: %1").arg(QString::fromStdString(groupedFingerprint(fingerprint))));
    fingerprintEdit_->setCursorPosition(0);
    fingerprintEdit_->setHidden(fingerprint.empty());
    fitBelowControls();
}

void SettingsDialog::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (!visible && modalLoop_)
        modalLoop_->exit();
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show is the window system restoring a minimised window, not an opening.
    if (event->spontaneous())
        return;
    loadSettings();
    addresses_->refresh();
    scriptsBox_->refresh();
    fitBelowControls();
    // The focus needs no help: Qt returns it to the control that had it when the window was
    // hidden, and at the first opening gives it to the first control in the tab order.
}

void SettingsDialog::closeEvent(QCloseEvent* event)
{
    // Every way of closing saves, so every way checks first: a value that cannot work is said
    // while the user can still mend it, and the dialog stays.
    if (!inputUsable()) {
        event->ignore();
        return;
    }
    const QString folder = saveFolderEdit_->text();
    if (!saveFolderReady(this, folder, folder != presetFolder_, askCreateFolder_) ||
        !scriptsBox_->apply()) {
        event->ignore();
        return;
    }
    presetFolder_.reset();
    saveSettings();
    event->accept();
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event)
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
    return stepOnEnter(key);
}

void SettingsDialog::loadSettings()
{
    presetFolder_.reset();
    if (preset_)
        presetFolder_ = QString::fromStdString(preset_->localDir);
    const Settings settings =
        preset_ ? *std::exchange(preset_, std::nullopt) : settings_.current().settings;
    remoteHostEdit_->setText(QString::fromStdString(settings.remoteHost));
    remotePortEdit_->setText(QString::fromStdString(settings.remotePort));
    localPortEdit_->setText(QString::fromStdString(settings.localPort));
    saveFolderEdit_->setText(QString::fromStdString(settings.localDir));
    peersBox_->load(settings_.current().peers);
}

void SettingsDialog::saveSettings()
{
    SettingsContent content = settings_.current();
    content.settings = {.remoteHost = remoteHostEdit_->text().toStdString(),
                        .remotePort = remotePortEdit_->text().toStdString(),
                        .localPort = localPortEdit_->text().toStdString(),
                        .localDir = saveFolderEdit_->text().toStdString()};
    // The saved peers only when edited here, so that an edit made meanwhile elsewhere (the
    // command line, the file) is not undone by a list that was merely shown.
    SettingKeys keys = kConnectionKeys;
    if (peersBox_->edited()) {
        content.peers = peersBox_->saved();
        keys |= SettingKey::Peers;
    }
    // A failure has been shown; the dialog closes all the same, as the user cannot mend it here.
    settings_.save(content, keys);
}

bool SettingsDialog::stepOnEnter(QKeyEvent* event)
{
    // Enter and Shift+Enter type a carriage return; Ctrl and Alt with Enter do not.
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    if (!isEnter(event) || (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier))
        return false;
    focusNextChild();
    return true;
}

bool SettingsDialog::inputUsable()
{
    bool usable = false;
    handleErrors([&] {
        checkPortRange(remotePortEdit_->text().toStdString());
        checkPortRange(localPortEdit_->text().toStdString());
        checkSaveFolder(saveFolderEdit_->text());
        usable = true;
    });
    return usable;
}

void SettingsDialog::browseForFolder()
{
    QWidget* reference = mainWindow_ ? mainWindow_.data() : this;
    if (const std::optional<QString> folder = chooseFolder_(this, reference))
        saveFolderEdit_->setText(*folder);
}

} // namespace vantrope
