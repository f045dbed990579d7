/*
 * Loads the receiving options from the settings file, passes them to the transfers and keeps a
 * copy for its own decisions. apply stores the options and the unreadable values, reportProblems
 * compares those values with the ones last told, and update runs both in that order. A refused
 * sender goes out as a message carrying its address; offerToAllow takes an address, asks, writes
 * it to the settings file and runs update so that the transfers get the new list.
 */
#include "app/ReceivingRules.h"

#include "app/OptionMessages.h"
#include "app/SettingsMessage.h"
#include "app/TransferService.h"
#include "config/SettingsStore.h"
#include "platform/ExecutablePath.h"
#include "platform/FolderOpener.h"

#include <QMessageBox>

#include <utility>

namespace vantrope {

namespace {

bool askYesNo(const QString& text)
{
    // No by default: Enter alone must not widen who may write into the save folder.
    return QMessageBox::question(nullptr, QString::fromStdString(applicationTitle()), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

// Reads nothing yet: options_ keeps its default values until apply has succeeded once.
ReceivingRules::ReceivingRules(TransferService& transfers, ShowMessage showMessage, QObject* parent)
    : QObject(parent), transfers_(transfers), showMessage_(std::move(showMessage)),
      question_(askYesNo), openFolder_(openFolder)
{}

void ReceivingRules::apply()
{
    try {
        const LoadedOptions loaded = SettingsStore().loadOptions();
        transfers_.applyOptions(loaded);
        // Reached only when loading and applying did not throw, so a SettingsError leaves the
        // earlier options and problems in place.
        options_ = loaded.options;
        problems_ = loaded.problems;
    } catch (const SettingsError& error) {
        showSettingsError(error.what());
    }
}

void ReceivingRules::reportProblems()
{
    if (problems_ == told_)
        return;
    // Stored even when empty: a problem that is mended and then comes back differs from told_ and
    // is told again.
    told_ = problems_;
    if (problems_.empty())
        return;
    const OptionProblemsMessage message = optionProblemsMessage(problems_);
    showMessage_({TrayMessage::Level::Warning, message.title, message.text});
}

void ReceivingRules::update()
{
    apply();
    reportProblems();
}

void ReceivingRules::openSaveFolder(const std::string& folder)
{
    if (options_.openFolder)
        openFolder_(folder);
}

void ReceivingRules::senderRefused(const QString& address)
{
    TrayMessage message{TrayMessage::Level::Warning, {}, senderRefusedText(address)};
    message.refusedSenders << address;
    showMessage_(std::move(message));
}

void ReceivingRules::offerToAllow(const QString& address)
{
    if (address.isEmpty() || !question_(allowSenderQuestion(address)))
        return;
    try {
        // A list emptied meanwhile admits everyone; adding the address would shut out all others.
        if (SettingsStore().loadOptions().allowList.admitsEveryone()) {
            showMessage_({TrayMessage::Level::Information,
                          {},
                          tr("許可する送信元が空欄のため、%1 を含むすべての送信元から"
                             "受信します")
                              .arg(address)});
            return;
        }
        SettingsStore().allowSender(address.toStdString());
    } catch (const SettingsError& error) {
        showSettingsError(error.what());
        // Without this return the user would be told that the address was allowed right after
        // seeing the failure.
        return;
    }
    update();
    showMessage_(
        {TrayMessage::Level::Information, {}, tr("%1 からの受信を許可しました").arg(address)});
}

void ReceivingRules::setQuestion(Question question)
{
    // An empty function brings back the message box, so question_ can be called without a check.
    question_ = question ? std::move(question) : Question(askYesNo);
}

void ReceivingRules::setFolderOpener(FolderOpener opener)
{
    openFolder_ = opener ? std::move(opener) : FolderOpener(openFolder);
}

} // namespace vantrope
