/*
 * Carries the receiving options from the settings to the transfers and reports back to the user. A
 * change of a receiving setting runs update, which applies the options and then reports unreadable
 * values. The allow list takes a longer way: its names go to the resolver, whose resolved signal
 * delivers the final list and any report that was held back. A refused sender can be added to the
 * list through the settings, after a question.
 */
#include "app/engine/ReceivingRules.h"

#include "app/engine/TransferService.h"
#include "app/settings/AllowListResolver.h"
#include "app/settings/SettingsModel.h"
#include "app/texts/OptionMessages.h"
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

// The resolver is a child of this object and is deleted with it. The transfers and the settings
// are held by reference and must outlive it.
ReceivingRules::ReceivingRules(TransferService& transfers, SettingsModel& settings,
                               ShowMessage showMessage, QObject* parent)
    : QObject(parent), transfers_(transfers), settings_(settings),
      resolver_(new AllowListResolver(this)), showMessage_(std::move(showMessage)),
      question_(askYesNo), openFolder_(openFolder)
{
    connect(resolver_, &AllowListResolver::resolved, this, &ReceivingRules::allowListResolved);
    connect(&settings_, &SettingsModel::changed, this, [this](SettingKeys what) {
        if (what.hasAny(kReceivingKeys))
            update();
    });
}

void ReceivingRules::apply()
{
    const SettingsContent& content = settings_.current();
    transfers_.applyOptions(content.options);
    // Compared before options_ is overwritten below. The first apply counts as a change even if
    // the text equals the default, so that a list is set at all.
    const bool allowFromChanged = !applied_ || content.options.allowFrom != options_.allowFrom;
    options_ = content.options;
    optionProblems_ = content.problems;
    if (!allowFromChanged)
        return;
    // Nobody outside the list gets in, not even while its names are looked up at start-up.
    if (!applied_)
        transfers_.setAllowList(AllowListResolver::withoutNames(options_.allowFrom));
    applied_ = true;
    resolver_->resolve(options_.allowFrom);
}

void ReceivingRules::allowListResolved(const AllowList& list,
                                       const std::vector<OptionProblem>& problems)
{
    transfers_.setAllowList(list);
    allowProblems_ = problems;
    // The flag is cleared as it is read, so one held-back report is told once.
    if (std::exchange(reportWhenResolved_, false))
        reportProblems();
}

bool ReceivingRules::resolving() const
{
    return resolver_->pending();
}

void ReceivingRules::reportProblems()
{
    if (resolver_->pending()) {
        reportWhenResolved_ = true;
        return;
    }
    std::vector<OptionProblem> problems = allowProblems_;
    problems.insert(problems.end(), optionProblems_.begin(), optionProblems_.end());
    if (problems == told_)
        return;
    // Remembered even when empty: a value that is corrected and later broken in the same way is
    // told again.
    told_ = problems;
    if (problems.empty())
        return;
    const OptionProblemsMessage message = optionProblemsMessage(problems);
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
    // The question may run its own event loop, so the settings can change while it is open. They
    // are therefore read only after the answer.
    if (address.isEmpty() || !question_(allowSenderQuestion(address)))
        return;
    // A list emptied meanwhile admits everyone; adding the address would shut out all others.
    const std::string allowFrom = settings_.current().options.allowFrom;
    if (AllowListResolver::withoutNames(allowFrom).admitsEveryone()) {
        showMessage_({TrayMessage::Level::Information,
                      {},
                      tr("許可する送信元が空欄のため、%1 を含むすべての送信元から"
                         "受信します")
                          .arg(address)});
        return;
    }
    SettingsContent content = settings_.current();
    content.options.allowFrom = AllowList::withEntry(allowFrom, address.toStdString());
    // An entry that leaves the text as it was needs no saving and is still confirmed; a failed
    // save ends here without the confirmation. Nothing is applied directly: the new list reaches
    // the transfers through the settings' changed signal.
    if (content.options.allowFrom != allowFrom && !settings_.save(content, SettingKey::AllowFrom))
        return;
    showMessage_(
        {TrayMessage::Level::Information, {}, tr("%1 からの受信を許可しました").arg(address)});
}

void ReceivingRules::setQuestion(Question question)
{
    // An empty function restores the message box, so question_ can be called without a check.
    question_ = question ? std::move(question) : Question(askYesNo);
}

void ReceivingRules::setFolderOpener(FolderOpener opener)
{
    openFolder_ = opener ? std::move(opener) : FolderOpener(openFolder);
}

} // namespace vantrope
