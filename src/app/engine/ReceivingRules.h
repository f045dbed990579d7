#pragma once

#include "app/tray/TrayMessageQueue.h"
#include "config/Options.h"
#include "config/SettingKeys.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace vantrope {

class AllowList;
class AllowListResolver;
class SettingsModel;
class TransferService;

// The window's side of the receiving options: hands them from the settings to the transfers
// whenever they change, tells the user once about values that cannot be read, says whether the
// save folder is opened, and offers to let in a sender that the allow list refused. AllowFrom's
// host names are looked up off the GUI thread; until they are known the receiver keeps the
// list it had (at the first apply, the list's addresses alone). GUI thread only.
class ReceivingRules : public QObject
{
    Q_OBJECT

public:
    using ShowMessage = std::function<void(TrayMessage message)>;
    using Question = std::function<bool(const QString& text)>;
    using FolderOpener = std::function<void(const std::string& folder)>;

    ReceivingRules(TransferService& transfers, SettingsModel& settings, ShowMessage showMessage,
                   QObject* parent = nullptr);

    // Applies the settings' options.
    void apply();
    // Tells the values of the last apply that could not be read, unless the user has been told
    // exactly these already; while AllowFrom's names are being looked up, once they are known.
    void reportProblems();
    // apply, then reportProblems: whenever the options change.
    void update();
    // Whether AllowFrom's host names are still being looked up.
    bool resolving() const;

    const Options& options() const { return options_; }
    // Opens the save folder unless OpenFolder is off.
    void openSaveFolder(const std::string& folder);

    // Shows that address was refused, in a message whose click offers to let it in.
    void senderRefused(const QString& address);
    // Asks, then adds the refused address to AllowFrom and applies the list.
    void offerToAllow(const QString& address);

    // Tests answer the question and record the folder instead of a user and a file manager.
    void setQuestion(Question question);
    void setFolderOpener(FolderOpener opener);
    AllowListResolver& resolver() { return *resolver_; }

private:
    void allowListResolved(const AllowList& list, const std::vector<OptionProblem>& problems);

    TransferService& transfers_;
    SettingsModel& settings_;
    AllowListResolver* resolver_;
    ShowMessage showMessage_;
    Question question_;
    FolderOpener openFolder_;
    Options options_;
    bool applied_ = false;
    // AllowFrom's problems as its lookup found them, the other options' as the file has them.
    std::vector<OptionProblem> allowProblems_;
    std::vector<OptionProblem> optionProblems_;
    std::vector<OptionProblem> told_;
    bool reportWhenResolved_ = false;
};

} // namespace vantrope
