#include "app/settings/ReceiveOptionsDialog.h"

#include "app/settings/SettingsModel.h"
#include "app/startup/AutostartEntryFile.h"
#include "app/texts/OptionMessages.h"
#include "app/window/ErrorDisplay.h"
#include "config/Autostart.h"
#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

namespace vantrope {

namespace {

QString allowFromLabel()
{
    return QCoreApplication::translate("vantrope::ReceiveOptionsDialog", "許可する送信元");
}

QString reserveLabel()
{
    return QCoreApplication::translate("vantrope::ReceiveOptionsDialog", "空き容量の予約 (MiB)");
}

[[noreturn]] void refuse(const QString& label, const QString& value, const std::string& key)
{
    throw Exception(
        QCoreApplication::translate("vantrope::ReceiveOptionsDialog", "%1 の「%2」は使えません。%3")
            .arg(label, value, optionAllowedText(key))
            .toStdString());
}

} // namespace

ReceiveOptionsDialog::ReceiveOptionsDialog(SettingsModel& settings, QWidget* parent)
    : QDialog(parent), settings_(settings)
{
    setObjectName(QStringLiteral("receiveOptionsDialog"));
    setWindowTitle(tr("受信オプション"));
    // The program lives in the tray; closing this window must never end it.
    setAttribute(Qt::WA_QuitOnClose, false);

    allowFromEdit_ = new QLineEdit(this);
    allowFromEdit_->setObjectName(QStringLiteral("allowFromEdit"));
    // Short hints inside the edits, the whole of them when the pointer rests there.
    allowFromEdit_->setPlaceholderText(tr("空欄: すべて"));
    allowFromEdit_->setToolTip(tr("空欄: すべて (例: 192.168.1.0/24, 10.0.0.5)"));
    collisionBox_ = new QComboBox(this);
    collisionBox_->setObjectName(QStringLiteral("collisionBox"));
    // Item data is the option's value in the file.
    collisionBox_->addItem(tr("置き換える"), QStringLiteral("replace"));
    collisionBox_->addItem(tr("両方残す"), QStringLiteral("keep"));
    reserveEdit_ = new QLineEdit(this);
    reserveEdit_->setObjectName(QStringLiteral("reserveEdit"));
    reserveEdit_->setPlaceholderText(tr("空欄: 既定"));
    reserveEdit_->setToolTip(tr("空欄: 既定 (512、小さなディスクでは容量の 5 %)"));
    openFolderCheck_ = new QCheckBox(tr("受信したら保存先フォルダを開く"), this);
    openFolderCheck_->setObjectName(QStringLiteral("openFolderCheck"));
    autostartCheck_ = new QCheckBox(tr("ログイン時に起動する"), this);
    autostartCheck_->setObjectName(QStringLiteral("autostartCheck"));

    auto* form = new QFormLayout;
    form->addRow(allowFromLabel(), allowFromEdit_);
    form->addRow(tr("同じ名前のファイル"), collisionBox_);
    form->addRow(reserveLabel(), reserveEdit_);
    form->addRow(openFolderCheck_);
    form->addRow(autostartCheck_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ReceiveOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReceiveOptionsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(std::max(sizeHint().width(), 420), sizeHint().height());
}

void ReceiveOptionsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show is the window system restoring a minimised window, not an opening.
    if (!event->spontaneous())
        loadOptions();
}

void ReceiveOptionsDialog::loadOptions()
{
    const SettingsContent& loaded = settings_.current();
    const Options& options = loaded.options;
    allowFromEdit_->setText(QString::fromStdString(options.allowFrom));
    collisionBox_->setCurrentIndex(
        collisionBox_->findData(QString::fromStdString(collisionText(options.collision))));
    reserveEdit_->setText(options.reserveMiB ? QString::number(*options.reserveMiB) : QString());
    // A reserve the file holds but that cannot be read is shown as written, for the user to mend.
    for (const OptionProblem& problem : loaded.problems)
        if (problem.key == "ReserveMiB")
            reserveEdit_->setText(QString::fromStdString(problem.value));
    openFolderCheck_->setChecked(options.openFolder);
    autostartCheck_->setChecked(options.autostart);
    loadedAutostart_ = options.autostart;
}

Options ReceiveOptionsDialog::typedOptions() const
{
    Options options;
    options.allowFrom = allowFromEdit_->text().trimmed().toStdString();
    if (options.allowFrom.size() > IniFile::kMaxValueBytes)
        throw Exception(tr("%1 が %2 バイトあり、設定ファイルに保存できる %3 "
                           "バイトを超えています")
                            .arg(allowFromLabel(), QString::number(options.allowFrom.size()),
                                 QString::number(IniFile::kMaxValueBytes))
                            .toStdString());
    // Host names are resolved here as they will be when the list is read.
    std::vector<OptionProblem> problems;
    readAllowList(options.allowFrom, problems);
    if (!problems.empty())
        refuse(allowFromLabel(), QString::fromStdString(problems.front().value), "AllowFrom");
    options.collision = readCollision(collisionBox_->currentData().toString().toStdString())
                            .value_or(Collision::Replace);
    const QString reserve = reserveEdit_->text().trimmed();
    if (!reserve.isEmpty()) {
        options.reserveMiB = readReserveMiB(reserve.toStdString());
        if (!options.reserveMiB)
            refuse(reserveLabel(), reserve, "ReserveMiB");
    }
    options.openFolder = openFolderCheck_->isChecked();
    options.autostart = autostartCheck_->isChecked();
    return options;
}

void ReceiveOptionsDialog::accept()
{
    bool done = false;
    bool turned = false;
    QString leftAlone;
    handleErrors([&] {
        const Options options = typedOptions();
        turned = options.autostart != loadedAutostart_;
        const bool autostartChanged = options.autostart != autostartEnabled();
        // The login entry first: one that cannot be written leaves the file as it was.
        if (autostartChanged) {
            const QString failure = AutostartEntryFile::follow(options.autostart, &leftAlone);
            if (!failure.isEmpty())
                throw Exception(failure.toStdString());
        }
        SettingsContent content = settings_.current();
        content.options = options;
        // The model has told the user of a failure.
        if (!settings_.save(content, kReceiveOptionKeys)) {
            if (autostartChanged) {
                try {
                    setAutostart(!options.autostart);
                } catch (const Exception&) {
                    // The save's failure is what the user must hear of.
                }
            }
            return;
        }
        done = true;
    });
    if (!done)
        return;
    // Said when the user turns the option, not at every later save that finds the entry again.
    if (turned && !leftAlone.isEmpty())
        showMessageBox(QMessageBox::Information, QString::fromStdString(applicationTitle()),
                       leftAlone);
    QDialog::accept();
    emit saved();
}

} // namespace vantrope
