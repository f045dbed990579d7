#pragma once

#include "config/Options.h"

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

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
    using ShowMessage = std::function<void(const QString& title, const QString& text,
                                           QSystemTrayIcon::MessageIcon icon)>;
    // Whether a message shown now can be clicked: it goes to the tray icon, not to the
    // desktop's notifications.
    using Clickable = std::function<bool()>;
    using Question = std::function<bool(const QString& text)>;
    using FolderOpener = std::function<void(const std::string& folder)>;

    ReceivingRules(TransferService& transfers, ShowMessage showMessage, Clickable clickable,
                   QObject* parent = nullptr);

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

    // Shows that address was refused; a click on that message, while it is the last one
    // shown, offers to let the address in.
    void senderRefused(const QString& address);
    // Every tray message, so that a click is taken for the last one.
    void messageShown();
    // The last tray message was clicked: asks, then adds the refused address to AllowFrom and
    // applies the list.
    void messageClicked();
    // The address that a click on the last message would let in; empty when none.
    const QString& offeredAddress() const { return offered_; }

    // Tests answer the question and record the folder instead of a user and a file manager.
    void setQuestion(Question question);
    void setFolderOpener(FolderOpener opener);

private:
    TransferService& transfers_;
    ShowMessage showMessage_;
    Clickable clickable_;
    Question question_;
    FolderOpener openFolder_;
    Options options_;
    std::vector<OptionProblem> problems_;
    std::vector<OptionProblem> told_;
    QString offered_;
};

} // namespace vantrope
