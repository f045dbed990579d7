#pragma once

#include "app/TrayMessageQueue.h"
#include "config/Options.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace vantrope {

class TransferService;

// The window's side of the receiving options: reads them from the settings file and hands them
// to the transfers, tells the user once about values that cannot be read, says whether the save
// folder is opened, and offers to let in a sender that the allow list refused. GUI thread only.
class ReceivingRules : public QObject
{
    Q_OBJECT

public:
    using ShowMessage = std::function<void(TrayMessage message)>;
    using Question = std::function<bool(const QString& text)>;
    using FolderOpener = std::function<void(const std::string& folder)>;

    ReceivingRules(TransferService& transfers, ShowMessage showMessage, QObject* parent = nullptr);

    // Reads the options afresh and applies them; a file that cannot be read is shown as the
    // settings store's failure, and the options in force stay.
    void apply();
    // Tells the values of the last apply that could not be read, unless the user has been told
    // exactly these already.
    void reportProblems();
    // apply, then reportProblems: after a dialog has closed.
    void update();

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

private:
    TransferService& transfers_;
    ShowMessage showMessage_;
    Question question_;
    FolderOpener openFolder_;
    Options options_;
    std::vector<OptionProblem> problems_;
    std::vector<OptionProblem> told_;
};

} // namespace vantrope
