/*
 * Ties the program's parts together on one object: the window, the tray, the dialogs, the
 * transfers and the finding of peers. Requests from the window and the tray come in through
 * signals and go on to the drop sender, the settings or the history, and what the transfers report
 * comes back as tray messages and a new tooltip. The constructor makes and connects the parts;
 * start() then begins listening, opens the settings dialog if that did not complete start-up, and
 * sends the files that waited. After that a changed setting arrives through settingsChanged(),
 * whether a dialog saved it or the file was edited.
 */
#include "app/startup/Application.h"

#include "app/engine/DropSender.h"
#include "app/engine/PresenceAnnouncer.h"
#include "app/engine/ReceivingRules.h"
#include "app/history/HistoryWindow.h"
#include "app/settings/ReceiveOptionsDialog.h"
#include "app/settings/SettingsDialog.h"
#include "app/startup/AutostartEntryFile.h"
#include "app/texts/ListenerMessages.h"
#include "app/texts/PairingMessages.h"
#include "app/texts/ReceiveMessages.h"
#include "app/texts/SendMessages.h"
#include "app/tray/DestinationMenu.h"
#include "app/tray/FolderOpening.h"
#include "app/tray/TrayController.h"
#include "app/tray/TrayMessages.h"
#include "app/window/AboutDialog.h"
#include "app/window/BevelPanel.h"
#include "app/window/ErrorDisplay.h"
#include "app/window/MainWindow.h"
#include "app/window/PairingDialog.h"
#include "config/Autostart.h"
#include "config/LinkSetup.h"
#include "config/PairedPeers.h"
#include "config/PairedPeersSnapshot.h"
#include "config/SettingsLocation.h"
#include "history/HistoryLocation.h"
#include "platform/AvahiLoop.h"
#include "platform/ExecutablePath.h"
#include "platform/ServiceBrowser.h"
#include "transfer/PrintableText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSystemTrayIcon>

#include <algorithm>
#include <exception>
#include <utility>

namespace vantrope {

namespace {

// The folder that the receiver put the file into: its path is the folder, "/" and the name.
std::string folderOf(const ReceivedFile& file)
{
    // The subtraction is capped at the path's length, so a name too long for its path gives an
    // empty folder instead of wrapping around. With path "/home/u/in/a.txt" (16 characters) and
    // name "a.txt", 16 - 6 leaves 10: "/home/u/in".
    const std::size_t cut = file.path.size() - std::min(file.path.size(), file.name.size() + 1);
    return file.path.substr(0, cut);
}

} // namespace

// The order of the body matters, as later parts are built from earlier ones. The notifier's two
// functions read receivingRules_ and trayMessages_ only when called, so they may be handed over
// before either exists.
Application::Application(QObject* parent)
    : QObject(parent), window_(std::make_unique<MainWindow>(settings_)),
      // The notifier opens the save folder once per burst of files, not after each one.
      receiveNotifier_(
          [this](const std::string& folder) { receivingRules_->openSaveFolder(folder); },
          [this](TrayMessage message) { showTrayMessage(std::move(message)); })
{
    // The dialogs are transient for the main window's native window, which a hidden window
    // only has once it is asked for.
    window_->winId();
    // The window is given as parent to this dialog, and to the about and history windows; the
    // destructor therefore deletes none of them itself.
    settingsDialog_ = new SettingsDialog(settings_, window_.get());
    settingsDialog_->setMainWindow(window_.get());
    // Without an identity there is no fingerprint to show, and the dialog keeps its field for it
    // hidden.
    if (transfers_.identity())
        settingsDialog_->setFingerprint(transfers_.identity()->fingerprint());
    try {
        pins_ = std::make_unique<PairedPeersSnapshot>(PairedPeers::defaultPath());
    } catch (const std::exception&) {
        // Without a home folder nothing is paired; the link's own problem is told below.
    }
    // A function rather than a list: the dialog asks again at each opening and so sees peers
    // paired or unpaired since.
    settingsDialog_->setPinSource([this] { return pins(); });
    connect(settingsDialog_, &SettingsDialog::pairingAsked, this, &Application::startPairing);
    connect(settingsDialog_, &SettingsDialog::unpairingAsked, this, &Application::unpair);
    aboutDialog_ = new AboutDialog(window_.get());

    // Made before the receiving rules and the tray: the rules report through showTrayMessage(),
    // which uses this object, and the tray controller takes a reference to it.
    trayMessages_ = new TrayMessages(this);
    receivingRules_ = new ReceivingRules(
        transfers_, settings_, [this](TrayMessage message) { showTrayMessage(std::move(message)); },
        this);
    tray_ = new TrayController(*window_, *trayMessages_, this);
    window_->setContextMenu(tray_->menu());
    dropSender_ = new DropSender(
        transfers_, window_->panel(), [this] { hideWindow(); }, this);
    // Every folder and file the program opens goes through one opener, which says when the
    // desktop could not open it.
    folderOpening_ = new FolderOpening(this);
    // The choices are worked out when the menu asks for them, not here, so they follow the saved
    // peers, the found ones and the pins of that moment.
    destinationMenu_ = new DestinationMenu(
        *tray_->destinationMenu(), [this] { return destinationChoices(); }, this);
    // Reports of the network are queued to this object, so none is handled before the constructor
    // is done, although the finding starts here.
    startFinding();
    // openerForFolders() takes a pointer to folderOpening_ at the moment it is called. Called
    // before that object was made, it would return an opener that never reaches it.
    trayMessages_->setFolderOpener(openerForFolders());
    receivingRules_->setFolderOpener(openerForFolders());

    // The three connect functions use the parts as senders and receivers, so they come after the
    // last of them is made.
    connectWindow();
    connectTray();
    connectEngine();
    // Told last, since posting needs trayMessages_. An empty text means that the link's setup
    // reported no problem.
    if (!linkProblem_.empty())
        showTrayMessage({TrayMessage::Level::Warning,
                         {},
                         tr("ペアリングした相手との暗号化した接続は使えません。暗号化しない受信と送"
                            "信は続けます: %1")
                             .arg(QString::fromStdString(linkProblem_))});
}

Application::~Application()
{
    // Withdrawn at exit; no report of the network comes after this.
    announcer_.reset();
    // The browser and the announcer were both built on *avahi_, so they go before it.
    browser_.reset();
    avahi_.reset();
    // What shows the window's and the engine's state goes before them.
    delete dropSender_;
    // The tray controller was given references to the window and to the tray messages, so it goes
    // before both. These objects are children of this one; deleting them here takes them off its
    // list, and QObject's destructor does not delete them again.
    delete tray_;
    delete trayMessages_;
    delete receivingRules_;
    delete folderOpening_;
    window_.reset();
}

void Application::connectWindow()
{
    MainWindow* window = window_.get();
    connect(window, &MainWindow::settingsRequested, this, &Application::openSettings);
    connect(window, &MainWindow::aboutRequested, this, &Application::openAbout);
    // A lambda, because the signal carries no time to start from: a call fills in showHistory()'s
    // default argument, which a connected member pointer would not.
    connect(window, &MainWindow::historyRequested, this, [this] { showHistory(); });
    connect(window, &MainWindow::hideRequested, this, &Application::hideWindow);
    connect(window, &MainWindow::cancelRequested, dropSender_, &DropSender::cancel);
    connect(window, &MainWindow::filesDropped, this, &Application::send);
    connect(window, &MainWindow::sendFilesRequested, this,
            [this] { chooseAndSend(SendChoice::Files); });
    connect(window, &MainWindow::sendFolderRequested, this,
            [this] { chooseAndSend(SendChoice::Folder); });
    // The tray's quit request calls the window's close() instead of ending the program by itself,
    // so both ways out pass through the window.
    connect(window, &MainWindow::closed, this, &Application::quitRequested);
    connect(dropSender_, &DropSender::busyChanged, window, &MainWindow::setCancelEnabled);
    connect(dropSender_, &DropSender::progressLineChanged, this, &Application::updateToolTip);

    // Read each time the dialog asks, so a changed port shows without being set again. 0 stands
    // for not listening.
    settingsDialog_->setListeningPort([this]() -> std::uint16_t {
        return transfers_.receiving().isListening() ? transfers_.receiving().port() : 0;
    });
}

// A failed link setup does not stop the program: the options come back as far as they were filled,
// and problem gets the reason. On success problem is left untouched, so a caller that passes an
// empty string can tell the two apart.
ReceiverOptions Application::userLinkOptions(std::string& problem)
{
    ReceiverOptions options;
    try {
        useUserLink(options);
    } catch (const std::exception& error) {
        problem = printableText(error.what(), 1000);
    }
    return options;
}

// The message spells out its 2 minutes as text and does not compute them from kPairingTime;
// whoever changes the constant must change the text and its translations too.
void Application::allowPairing()
{
    transfers_.allowPairing(kPairingTime);
    showTrayMessage({TrayMessage::Level::Information,
                     {},
                     tr("これから 2 分間、ほかの端末からのペアリングを受け付けます")});
}

void Application::askPairing(const PairingRequest& request)
{
    // Over the settings dialog when the pairing was asked for there, so it is not hidden behind.
    QWidget* owner =
        settingsDialog_->isVisible() ? static_cast<QWidget*>(settingsDialog_) : window_.get();
    // Shown with show(), not run in a loop of its own, so this returns at once and the answer
    // arrives later by signal. The dialog owns itself: closing or rejecting it deletes it.
    auto* dialog = new PairingDialog(request, TransferService::kPairingAnswerTime, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &PairingDialog::answered, &transfers_, &TransferService::answerPairing);
    // The dialog is also the connection's context, so the connection ends with it and the lambda
    // cannot run on a deleted dialog. The id is compared because the signal tells of any pairing's
    // end, not just this one's.
    connect(&transfers_, &TransferService::pairingEnded, dialog,
            [dialog, id = request.id](std::uint64_t ended) {
                // The peer gave up or the link broke: nothing is left to answer.
                if (ended == id)
                    dialog->reject();
            });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Reached for each pairing that ends, whichever side asked for it. Only a successful one changes
// the pins, so only then are the padlocks refreshed; other ends, except a cancelled one, give a
// warning.
void Application::pairingEnded(std::uint64_t, bool paired, const QString& peerName, PairingEnd end)
{
    if (end == PairingEnd::Cancelled)
        return; // the program ends
    if (paired)
        settingsDialog_->refreshPins();
    showTrayMessage({paired ? TrayMessage::Level::Information : TrayMessage::Level::Warning,
                     {},
                     pairingEndText(peerName, end)});
}

void Application::unpair(const std::string& fingerprint, const std::string& peerName)
{
    const QString name = QString::fromStdString(printableText(peerName));
    // If the pin cannot be removed, the function stops after the warning: the padlock stays as it
    // is, and nobody is told that the peer was unpaired.
    try {
        PairedPeers(PairedPeers::defaultPath()).remove(fingerprint);
    } catch (const std::exception& error) {
        showTrayMessage({TrayMessage::Level::Warning,
                         {},
                         unpairFailedText(name, QString::fromStdString(error.what()))});
        return;
    }
    settingsDialog_->refreshPins();
    showTrayMessage({TrayMessage::Level::Information, {}, unpairedText(name)});
}

void Application::startPairing(const SavedPeer& peer)
{
    // Started needs no message here, since the outcome comes later through pairingEnded(). The
    // switch has no default, so a compiler can warn when a new result is not handled.
    switch (transfers_.startPairing(peer.host, peer.port, peer.name)) {
    case TransferService::PairingStart::Started:
        return;
    case TransferService::PairingStart::Busy:
        showTrayMessage({TrayMessage::Level::Warning, {}, pairingBusyText()});
        return;
    case TransferService::PairingStart::NoIdentity:
        showTrayMessage({TrayMessage::Level::Warning,
                         {},
                         pairingUnavailableText(QString::fromStdString(linkProblem_))});
        return;
    }
}

void Application::connectTray()
{
    connect(tray_, &TrayController::showRequested, window_.get(), &MainWindow::showWindow);
    connect(tray_, &TrayController::historyRequested, this, [this] { showHistory(); });
    connect(tray_, &TrayController::sendFilesRequested, this,
            [this] { chooseAndSend(SendChoice::Files); });
    connect(tray_, &TrayController::sendFolderRequested, this,
            [this] { chooseAndSend(SendChoice::Folder); });
    connect(destinationMenu_, &DestinationMenu::chosen, this, &Application::chooseDestination);
    connect(tray_, &TrayController::settingsRequested, this, &Application::openSettings);
    connect(tray_, &TrayController::allowPairingRequested, this, &Application::allowPairing);
    connect(tray_, &TrayController::quitRequested, window_.get(), &MainWindow::close);
    connect(trayMessages_, &TrayMessages::clicked, this, &Application::trayMessageClicked);
    connect(folderOpening_, &FolderOpening::failed, this, [this](const QString& text) {
        showTrayMessage({TrayMessage::Level::Warning, {}, text});
    });
    // The signal is this object's own: trayMessageClicked() emits it with the time from which the
    // history is to be shown.
    connect(this, &Application::historyRequested, this, &Application::showHistory);
}

void Application::connectEngine()
{
    connect(&transfers_, &TransferService::fileReceived, this,
            [this](const ReceivedFile& file, TransferService::Clock::time_point at) {
                receiveNotifier_.fileReceived(
                    {folderOf(file), file.name, file.peer, file.bytes, file.startedAt}, at);
            });
    connect(&transfers_, &TransferService::receiveProblem, this, &Application::showReceiveProblem);
    // The drop is taken by value so that the name can be filled in before the message is made. The
    // name stays empty when no known destination has that host and port.
    connect(&transfers_, &TransferService::dropSent, this, [this](SentDrop drop) {
        drop.peerName = destinationName(drop.destination, drop.port);
        showTrayMessage(sentDropMessage(drop));
    });
    connect(&transfers_, &TransferService::listeningChanged, this, &Application::updateToolTip);
    // The announcement carries the listening port, so it must follow whenever listening starts,
    // stops or moves.
    connect(&transfers_, &TransferService::listeningChanged, this, &Application::followPresence);
    connect(&transfers_, &TransferService::pairingRequested, this, &Application::askPairing);
    connect(&transfers_, &TransferService::pairingEnded, this, &Application::pairingEnded);
    connect(&transfers_, &TransferService::historyUnusable, this,
            &Application::showHistoryUnusable);
    connect(&transfers_, &TransferService::senderRefused, receivingRules_,
            &ReceivingRules::senderRefused);
}

// Returns false when start-up was not completed or the program is ending; the caller then has
// nothing to run. Files that arrive through sendFiles() meanwhile are kept in waiting_.
bool Application::start(const std::vector<std::string>& files, const Settings& firstStart)
{
    // This start's own files go before any handed over while start-up runs.
    waiting_.insert(waiting_.begin(), files);
    startReceiving();
    if (!completeStartUp(firstStart) || quitting_)
        return false;
    // Set before the waiting files are sent, so that files handed over during the loop are sent
    // directly rather than added to a list nobody reads again. With files A at this start and B
    // handed over meanwhile, waiting_ is A, B and goes out in that order; an empty A is skipped.
    started_ = true;
    for (const std::vector<std::string>& paths : std::exchange(waiting_, {}))
        if (!paths.empty())
            send(paths);
    return true;
}

void Application::startReceiving()
{
    // Only the first call does anything. A second one would connect settingsChanged() again, and
    // each save would then be applied twice.
    if (std::exchange(receivingStarted_, true))
        return;
    handleErrors([this] {
        // Nobody outside the allow list gets in, not even in the first moment of listening.
        receivingRules_->apply();
        // A first start has nothing to listen on yet; the settings dialog comes first.
        if (!settingsFileExists())
            return;
        // No message box at this point: a refused port is told by the tray alone, while the same
        // refusal after a change of settings also opens a box.
        listenAsSet(false);
        // Autostart= may have been written by hand or by an older version without the entry.
        const QString autostartFailure =
            AutostartEntryFile::follow(receivingRules_->options().autostart);
        if (!autostartFailure.isEmpty())
            showTrayMessage({TrayMessage::Level::Warning, {}, autostartFailure});
    });
    // What a dialog saves, and an edit of the file, reach everything that follows the settings.
    connect(&settings_, &SettingsModel::changed, this, &Application::settingsChanged);
}

bool Application::startUpComplete() const
{
    // listenAsSet() starts the tray whatever became of the port, so start-up can be complete while
    // nothing is listening.
    return tray_->started();
}

bool Application::completeStartUp(const Settings& firstStart)
{
    if (startUpComplete())
        return true;
    // Asked before the dialog runs, because its save makes the settings file whose absence marks a
    // first start.
    const bool first = isFirstStart();
    if (first)
        settingsDialog_->presetNextOpening(firstStart);
    // The dialog's save reaches settingsChanged, which listens and completes start-up, or shows
    // why it cannot.
    settingsDialog_->exec();
    // A signal to end ended the dialog's loop: nothing was saved, and nothing follows.
    if (quitting_ || !startUpComplete())
        return false;
    if (first)
        announceRunning();
    return true;
}

// A save names the keys it wrote even if their values are the same, while an edit of the file
// names only those that differ. Each branch must therefore cope with an unchanged value.
void Application::settingsChanged(SettingKeys what)
{
    // The folder is copied first because the tooltip is built from saveFolder_, not from the
    // settings.
    if (what.has(SettingKey::LocalDir)) {
        saveFolder_ = settings_.current().settings.localDir;
        updateToolTip();
    }
    if (what.has(SettingKey::Autostart))
        followAutostart();
    // This is also how the settings dialog completes start-up: its save includes the port, and
    // listenAsSet() starts the tray.
    if (what.has(SettingKey::LocalPort))
        handleErrors([this] { listenAsSet(true); });
    if (what.hasAny(SettingKey::Name | SettingKey::Announce))
        followPresence();
    if (what.hasAny(SettingKey::RemoteHost | SettingKey::RemotePort))
        updateToolTip();
}

void Application::followAutostart()
{
    const bool wanted = settings_.current().options.autostart;
    // Autostart may be among the saved keys without having changed; the entry is touched only when
    // it disagrees with the setting.
    if (wanted == autostartEnabled())
        return;
    const QString failure = AutostartEntryFile::follow(wanted);
    if (!failure.isEmpty())
        showTrayMessage({TrayMessage::Level::Warning, {}, failure});
}

void Application::listenAsSet(bool inBox)
{
    const Settings& settings = settings_.current().settings;
    saveFolder_ = settings.localDir;
    // The outcome is kept and reported only after the tray has started, as the report goes out as
    // a tray message.
    const ReceiveService::Listening outcome = transfers_.listen(settings.localPort);
    tray_->start();
    followPresence();
    reportListening(outcome, inBox);
    // Start-up may have stopped before it told them.
    receivingRules_->reportProblems();
}

void Application::reportListening(ReceiveService::Listening outcome, bool inBox)
{
    updateToolTip();
    // An empty text means that there is nothing worth telling; the tooltip has been updated by
    // then in any case.
    const QString text = listeningText(transfers_.receiving(), outcome);
    if (text.isEmpty())
        return;
    const bool refused = outcome == ReceiveService::Listening::Refused;
    showTrayMessage(
        {refused ? TrayMessage::Level::Warning : TrayMessage::Level::Information, {}, text});
    // The box waits for the user, so it comes after the tray message has been posted.
    if (refused && inBox)
        showMessageBox(QMessageBox::Critical, QString::fromStdString(applicationTitle()), text);
}

void Application::announceRunning()
{
    showTrayMessage({TrayMessage::Level::Information,
                     {},
                     runningText(tray_->iconVisible(), transfers_.receiving())});
}

// Builds the whole tooltip anew from the receiving state, the save folder, the progress line and
// the destination. Callers need not say what changed, and a new part belongs here rather than at
// the calls.
void Application::updateToolTip()
{
    TrayState state = trayState(transfers_.receiving(), saveFolder_, dropSender_->progressLine());
    const Settings& current = settings_.current().settings;
    state.destination = destinationText(current.remoteHost, current.remotePort,
                                        destinationName(current.remoteHost, current.remotePort));
    tray_->setToolTip(trayToolTip(state));
}

QSystemTrayIcon* Application::trayIcon() const
{
    return tray_->icon();
}

void Application::sendFiles(const std::vector<std::string>& paths)
{
    // Each call's paths stay together as one entry, so that start() sends them as the separate
    // drops they were.
    if (started_)
        send(paths);
    else
        waiting_.push_back(paths);
}

void Application::send(const std::vector<std::string>& paths)
{
    // Without a destination the paths are not kept: the user is told, gets the settings dialog,
    // and has to send again.
    if (settings_.current().settings.remoteHost.empty()) {
        // Queued, as a drop's source waits until its drop event returns.
        QMetaObject::invokeMethod(
            this,
            [this] {
                showMessageBox(QMessageBox::Warning, QString::fromStdString(applicationTitle()),
                               tr("送信先が設定されていません"));
                openSettings();
            },
            Qt::QueuedConnection);
        return;
    }
    dropSender_->send(paths);
}

void Application::chooseAndSend(SendChoice choice)
{
    const std::vector<std::string> paths = sendChooser_(window_.get(), choice);
    // An empty choice stops here, so it does not bring up the message about a missing destination.
    if (!paths.empty())
        send(paths);
}

void Application::chooseDestination(const SavedPeer& peer)
{
    SettingsContent content = settings_.current();
    content.settings.remoteHost = peer.host;
    content.settings.remotePort = peer.port;
    // content is a full copy, but only the two named keys are written. A failure is shown by
    // save() itself, which is why the result is not used.
    settings_.save(content, SettingKey::RemoteHost | SettingKey::RemotePort);
}

std::vector<FoundService> Application::foundPeers() const
{
    std::vector<FoundService> found;
    for (const auto& entry : found_)
        found.push_back(entry.second);
    return found;
}

std::vector<DestinationChoice> Application::destinationChoices() const
{
    // The saved peers as the settings model has them: the dialog's save and an edit of the
    // file reach the menu through it.
    const SettingsContent& current = settings_.current();
    // The namespace is needed: inside this member the bare name would find the member itself, not
    // the free function that merges the lists.
    return vantrope::destinationChoices(current.peers, foundPeers(), current.settings.remoteHost,
                                        current.settings.remotePort, pins());
}

std::string Application::destinationName(const std::string& host, const std::string& port) const
{
    // Host and port are compared as text and the first match wins. Port "02000" does not match
    // "2000", nor host "Desk" a saved "desk"; the name is then empty.
    for (const DestinationChoice& choice : destinationChoices())
        if (choice.peer.host == host && choice.peer.port == port)
            return choice.peer.name;
    return {};
}

std::vector<PairedPeer> Application::pins() const
{
    // Two things may be absent, the snapshot and the list in it. Both count as nothing paired.
    if (!pins_)
        return {};
    const PairedPeerList list = pins_->current();
    return list ? *list : std::vector<PairedPeer>{};
}

void Application::foundChanged()
{
    settingsDialog_->setFoundPeers(foundPeers());
    // The tooltip names a found destination.
    updateToolTip();
}

void Application::startFinding()
{
    // The daemon's state comes on its thread, the first time from within the constructor.
    avahi_ = std::make_unique<AvahiLoop>([this](const AvahiLoop::Status& status) {
        // The dialog takes an empty reason to mean that finding works, so a daemon that is
        // unavailable without saying why still needs some text.
        const QString reason = status.available        ? QString()
                               : status.reason.empty() ? QStringLiteral("Avahi")
                                                       : QString::fromStdString(status.reason);
        QMetaObject::invokeMethod(
            this, [this, reason] { settingsDialog_->setFindingUnavailable(reason); },
            Qt::QueuedConnection);
    });
    // The browser reports on the daemon's thread; found_ lives on this one.
    ServiceBrowser::Handlers handlers;
    // The service is copied into the queued call, which runs after this handler has returned and
    // its reference may be gone.
    handlers.found = [this](const FoundService& service) {
        QMetaObject::invokeMethod(
            this,
            [this, service] {
                // Keyed by name: a repeated report replaces the earlier entry, so one report of
                // loss removes the peer however often it was found.
                found_[service.name] = service;
                foundChanged();
            },
            Qt::QueuedConnection);
    };
    handlers.lost = [this](const std::string& name) {
        QMetaObject::invokeMethod(
            this,
            [this, name] {
                found_.erase(name);
                foundChanged();
            },
            Qt::QueuedConnection);
    };
    browser_ = std::make_unique<ServiceBrowser>(*avahi_, kServiceType, std::move(handlers));
    announcer_ = std::make_unique<PresenceAnnouncer>(*avahi_);
}

void Application::followPresence()
{
    // Port 0 tells the announcer that nothing is listening. Called after a change of listening and
    // after a change of the name or the announce setting.
    const ReceiveService& receiving = transfers_.receiving();
    announcer_->follow(settings_.current().options, receiving.isListening() ? receiving.port() : 0);
}

std::string Application::announcedName() const
{
    return announcer_->name();
}

void Application::showWindow()
{
    window_->showWindow();
}

void Application::quit()
{
    // Set before the loops are ended: completeStartUp() and start() look at it once the dialog's
    // exec() returns, and must not go on starting.
    quitting_ = true;
    // exit(), not quit(): it also ends a modal box's loop, and works before exec().
    QCoreApplication::exit(0);
}

void Application::showHistory(HistoryEntry::Time from)
{
    // Made at the first request and kept, so later requests reuse the window and only choose the
    // rows to show.
    if (!historyWindow_) {
        historyWindow_ = new HistoryWindow(transfers_, historyPath(), window_.get());
        historyWindow_->setOpener(openerForFolders());
    }
    historyWindow_->showRows(from);
}

void Application::openSettings()
{
    // What the dialog saves reaches everything that follows the settings.
    settingsDialog_->exec();
}

void Application::openAbout()
{
    aboutDialog_->exec();
}

void Application::hideWindow()
{
    tray_->hideWindow();
}

void Application::showReceiveProblem(const ReceiveProblem& problem)
{
    const ReceiveMessage message = receiveProblemMessage(problem);
    // A problem that came before any content has no start of its own: it happened now.
    const auto since = problem.startedAt == std::chrono::system_clock::time_point{}
                           ? std::chrono::system_clock::now()
                           : problem.startedAt;
    // The time makes the message clickable: trayMessageClicked() opens the history from there.
    showTrayMessage({TrayMessage::Level::Warning, message.title, message.text, since});
}

void Application::showHistoryUnusable(const QString& reason)
{
    showTrayMessage({TrayMessage::Level::Warning,
                     {},
                     tr("転送の履歴を記録できません。転送はそのまま続けます。\n%1").arg(reason)});
}

std::function<void(const std::string&)> Application::openerForFolders()
{
    // The opener may outlive the object behind it, as the history window goes after folderOpening_
    // in the destructor. The QPointer is null by then, and a call does nothing.
    return [opening = QPointer<FolderOpening>(folderOpening_)](const std::string& path) {
        if (opening)
            opening->open(path);
    };
}

void Application::showTrayMessage(TrayMessage message)
{
    trayMessages_->post(std::move(message));
}

void Application::trayMessageClicked(const TrayMessage& message)
{
    // Both parts are optional and independent: a message without refused senders offers nothing,
    // and one without a time leaves the history closed.
    for (const QString& sender : message.refusedSenders)
        receivingRules_->offerToAllow(sender);
    if (message.since)
        emit historyRequested(*message.since);
}

} // namespace vantrope
