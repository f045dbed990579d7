#pragma once

#include "app/settings/FolderChooser.h"
#include "app/settings/ListeningAddresses.h"
#include "app/settings/PeerQuestion.h"
#include "app/settings/SaveFolder.h"
#include "config/SavedPeers.h"
#include "config/Settings.h"
#include "platform/FoundService.h"
#include "transfer/PairedPeer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCloseEvent;
class QEventLoop;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace vantrope {

class FileManagerScriptsBox;
class PeersBox;
class ReceiveOptionsDialog;
class SettingsModel;

// The settings dialog: shows the four settings at every opening and saves them at every closing,
// whatever closes it; a value that cannot work keeps it open. The box for the file
// managers' scripts menu below them is applied at the same closing, and the saved peers edited
// in the peers list below it are written in the same save as the four settings. There is no cancel,
// and neither Enter nor Esc has a dialog-wide meaning: Enter in an edit steps to the next control,
// Enter on a button presses it.
//
// A plain window rather than a QDialog: a QDialog centres itself, closes on Esc and presses
// default buttons, none of which this dialog may do.
class SettingsDialog : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsDialog(SettingsModel& settings, QWidget* parent = nullptr);
    // Shows this installation's fingerprint (hex digits), grouped, below the other controls.
    void setFingerprint(const std::string& fingerprint);
    ~SettingsDialog() override;

    // Shows the dialog modal to its owner (application-modal without one) and returns once it
    // has closed.
    void exec();

    // The window whose screen the folder chooser is centred on; the dialog itself until set.
    void setMainWindow(QWidget* mainWindow);
    void setFolderChooser(FolderChooser chooser);
    // The receiving options, opened from this dialog's button of that name.
    ReceiveOptionsDialog* receiveOptionsDialog() const { return receiveOptionsDialog_; }
    void setCreateFolderQuestion(CreateFolderQuestion question);
    // Where the port shown below the settings comes from.
    void setListeningPort(ListeningAddresses::PortSource port);
    // The next opening shows these values instead of the settings', and a save folder left as
    // given there is made without a question: the first start, which has no file to show.
    void presetNextOpening(const Settings& settings);
    // The peers found on the network now; the list follows while the dialog is open.
    void setFoundPeers(std::vector<FoundService> found);
    // Why finding peers is unavailable (one line below the peers list); empty when it works.
    void setFindingUnavailable(const QString& reason);
    // The pins changed while the dialog is open: the padlocks follow.
    void refreshPins();
    // Where the peers list's padlocks come from, read at each opening.
    void setPinSource(std::function<std::vector<PairedPeer>()> pins);
    // What the peers list asks for a peer added by address and for a new name.
    void setPeerQuestion(PeerQuestion question);
    PeersBox& peersBox() const { return *peersBox_; }

    void setVisible(bool visible) override;

signals:
    // ペアリング... on a row of the peers list.
    void pairingAsked(const vantrope::SavedPeer& peer);
    void unpairingAsked(const std::string& fingerprint, const std::string& peerName);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadSettings();
    void saveSettings();
    // Port numbers in range and a save folder the settings file can hold; otherwise the error
    // display says which value is wrong.
    bool inputUsable();
    // Enter steps to the next control, as Tab does; true when the key is swallowed.
    bool stepOnEnter(QKeyEvent* event);
    void browseForFolder();
    void connectPeers();
    // Grows the window downward to hold the address text and the scripts box below the original
    // controls.
    void fitBelowControls();

    SettingsModel& settings_;
    QLineEdit* remoteHostEdit_;
    QLineEdit* remotePortEdit_;
    QLineEdit* localPortEdit_;
    QLineEdit* saveFolderEdit_;
    QPushButton* doneButton_;
    QPushButton* browseButton_;
    QPushButton* receiveOptionsButton_;
    ReceiveOptionsDialog* receiveOptionsDialog_;
    ListeningAddresses* addresses_;
    FileManagerScriptsBox* scriptsBox_;
    // This installation's fingerprint, for a peer's user to compare at pairing; hidden without.
    QLineEdit* fingerprintEdit_;
    PeersBox* peersBox_;

    QPointer<QWidget> mainWindow_;
    FolderChooser chooseFolder_;
    CreateFolderQuestion askCreateFolder_;
    std::optional<Settings> preset_;
    // The preset save folder while the dialog that showed it is open.
    std::optional<QString> presetFolder_;
    QEventLoop* modalLoop_ = nullptr;
};

} // namespace vantrope
