#pragma once

#include "app/engine/ReceiveNotifier.h"
#include "app/engine/TransferService.h"
#include "app/settings/SettingsModel.h"
#include "app/startup/FirstStart.h"
#include "app/tray/TrayMessageQueue.h"
#include "app/window/SendChooser.h"
#include "config/SavedPeers.h"
#include "config/SettingKeys.h"
#include "history/HistoryEntry.h"
#include "platform/FoundService.h"
#include "transfer/ReceiveService.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSystemTrayIcon;

namespace vantrope {

class AboutDialog;
class AvahiLoop;
class DestinationMenu;
class PresenceAnnouncer;
class ServiceBrowser;
class DropSender;
class FolderOpening;
class HistoryWindow;
class PairedPeersSnapshot;
class MainWindow;
class ReceivingRules;
class SettingsDialog;
class TrayController;
class TrayMessages;
struct DestinationChoice;

// The tray program: the settings, the engine, the main window, the tray icon with its menu and
// messages, the receiving options, the dialogs and the history window, made once in main() and
// connected to each other here. Building it only reads the settings file (whose failure is shown);
// start() does the start-up work.
class Application : public QObject
{
    Q_OBJECT

public:
    explicit Application(QObject* parent = nullptr);
    ~Application() override;

    // The start-up work: startReceiving(); where that stopped before the tray icon, the settings
    // dialog, with firstStart's values on a first start (no settings file at all) and a message
    // after it that says where the program runs, else with the file's values after the error
    // box; then the files given and those handed over meanwhile are sent, in that order. False
    // when the dialog closed with values that still cannot be used (the reason has been shown):
    // the program then ends.
    bool start(const std::vector<std::string>& files = {},
               const Settings& firstStart = firstStartSettings());
    // The first step of start(): the receiving options apply, the listener starts on LocalPort
    // and the tray icon is added (or the window shown where the desktop has no tray). A port text
    // that is no number stops it before the tray icon, after its error box; a first start stops
    // there without one.
    void startReceiving();
    // Whether start-up got as far as the tray.
    bool startUpComplete() const;

    // Files handed over by another start of the program: sent as a drop, but before start-up is
    // complete they wait for it.
    void sendFiles(const std::vector<std::string>& paths);
    // The window in front: a second start of the program.
    void showWindow();
    // Ends the program as 終了 does, also from within a modal box or the settings dialog of
    // start-up, where start() then returns false.
    void quit();
    bool quitting() const { return quitting_; }
    // Opens the 履歴 window in front; with from set, the rows that started at or after it are
    // selected and scrolled to.
    void showHistory(HistoryEntry::Time from = {});

    SettingsModel& settings() { return settings_; }
    TransferService& transfers() { return transfers_; }
    MainWindow& window() const { return *window_; }
    SettingsDialog& settingsDialog() const { return *settingsDialog_; }
    TrayController& tray() const { return *tray_; }
    // Null until the desktop has a tray, or while start-up has not got as far as the tray.
    QSystemTrayIcon* trayIcon() const;
    DropSender* dropSender() const { return dropSender_; }
    // Null until the 履歴 window is first opened.
    HistoryWindow* historyWindow() const { return historyWindow_; }
    // What ファイルを送信... and フォルダを送信... ask with; Qt's file dialog unless set.
    void setSendChooser(SendChooser chooser) { sendChooser_ = std::move(chooser); }
    // The name the program announces itself under while it receives; empty while it does not.
    std::string announcedName() const;
    // Asks peer to pair (the settings dialog's ペアリング...): the code is asked about in the
    // same dialog as a request's, and the end told in a tray message. While another pairing
    // this side asked for runs, the user is told and nothing starts.
    void startPairing(const vantrope::SavedPeer& peer);
    // Removes the pin (the settings dialog's ペアリング解除): that peer gets the plaintext wire
    // again, and the user is told.
    void unpair(const std::string& fingerprint, const std::string& peerName);

signals:
    // The main window was closed: the program ends.
    void quitRequested();
    // A tray message was clicked: the transfers it told of, from the earliest one's start.
    void historyRequested(std::chrono::system_clock::time_point from);

private:
    void connectWindow();
    void connectTray();
    void connectEngine();
    // The settings dialog where start-up stopped before the tray icon.
    bool completeStartUp(const Settings& firstStart);
    // From start-up on: the listener follows LocalPort, a start-up that had stopped before the
    // tray icon is completed, and a port that cannot be bound is shown in a tray message and in
    // the error display while the listener that ran goes on; so is a port text that is no
    // number. The login entry follows Autostart.
    void settingsChanged(SettingKeys what);
    // The listener on LocalPort and the tray, as after a save (inBox) or at start-up.
    void listenAsSet(bool inBox);
    // After an edit of the file; the options dialog has set the entry already.
    void followAutostart();
    // Tells the user what a listen came to: a refused port in a tray message (and in the error
    // display when inBox), the port the system chose in a tray message.
    void reportListening(ReceiveService::Listening outcome, bool inBox);
    // After the first start's settings dialog: where the program runs and on which port.
    void announceRunning();
    // The icon's tip: where the program receives or why it does not, and a drop's progress.
    void updateToolTip();
    // Sends the files, in order, behind any drop still being sent. Without a destination host
    // nothing is sent: the user is told and the settings dialog opens.
    void send(const std::vector<std::string>& paths);
    // Asks what to send, then sends it as a drop.
    void chooseAndSend(SendChoice choice);
    // Makes peer the destination, in one save.
    void chooseDestination(const SavedPeer& peer);
    // The submenu 送信先's items: the saved peers of the file and those found now.
    std::vector<DestinationChoice> destinationChoices() const;
    // The name of the saved or found peer at host and port; empty where none is.
    std::string destinationName(const std::string& host, const std::string& port) const;
    // The paired peers as their file stands; none where it has no place or cannot be read.
    std::vector<PairedPeer> pins() const;
    std::vector<FoundService> foundPeers() const;
    // found_ changed: the settings dialog's list follows.
    void foundChanged();
    // Looks for other installations and makes the announcement, which waits for a daemon.
    void startFinding();
    // The network finds this program while it receives, as Name and Announce say.
    void followPresence();
    void openSettings();
    // Takes pairing requests for kPairingTime, and says so.
    void allowPairing();
    static constexpr std::chrono::minutes kPairingTime{2};
    // Asks the user about the code of a pairing request.
    void askPairing(const PairingRequest& request);
    void pairingEnded(std::uint64_t id, bool paired, const QString& peerName, PairingEnd end);
    void openAbout();
    void hideWindow();
    void showReceiveProblem(const ReceiveProblem& problem);
    void showHistoryUnusable(const QString& reason);
    // A message from the tray icon, or from the desktop's notification service while there is
    // no tray (the icon is made only once there is one).
    void showTrayMessage(TrayMessage message);
    // The receiver's identity and paired peers; problem says why they could not be had.
    static ReceiverOptions userLinkOptions(std::string& problem);
    // Offers to let in the senders the message refused, then asks for the history it told of.
    void trayMessageClicked(const TrayMessage& message);
    // Opens a folder or file on the GUI thread, whose failure is told in a tray message.
    std::function<void(const std::string&)> openerForFolders();

    // First: everything follows it.
    SettingsModel settings_;
    // Why there is no private link to paired peers; empty when there is one.
    std::string linkProblem_;
    // It outlives every window that shows what it does.
    TransferService transfers_{settings_, userLinkOptions(linkProblem_)};
    std::unique_ptr<MainWindow> window_;
    // Owned by the main window, so that they get no taskbar entry of their own.
    SettingsDialog* settingsDialog_ = nullptr;
    AboutDialog* aboutDialog_ = nullptr;
    HistoryWindow* historyWindow_ = nullptr;

    TrayMessages* trayMessages_ = nullptr;
    ReceivingRules* receivingRules_ = nullptr;
    TrayController* tray_ = nullptr;
    DropSender* dropSender_ = nullptr;
    FolderOpening* folderOpening_ = nullptr;
    ReceiveNotifier receiveNotifier_;
    SendChooser sendChooser_ = makeSendDialogChooser();
    DestinationMenu* destinationMenu_ = nullptr;
    // The daemon's connection, then what uses it; found_ is what the browser last reported.
    std::unique_ptr<AvahiLoop> avahi_;
    std::unique_ptr<ServiceBrowser> browser_;
    std::unique_ptr<PresenceAnnouncer> announcer_;
    std::map<std::string, FoundService> found_;
    // Null without a place for the file.
    std::unique_ptr<PairedPeersSnapshot> pins_;
    // As read when the listener was last set.
    std::string saveFolder_;
    bool receivingStarted_ = false;
    bool started_ = false;
    bool quitting_ = false;
    // Files to send once start-up is complete, in the order they came.
    std::vector<std::vector<std::string>> waiting_;
};

} // namespace vantrope
