#pragma once

#include "app/settings/PeerQuestion.h"
#include "app/tray/DestinationMenu.h"
#include "config/SavedPeers.h"
#include "platform/FoundService.h"
#include "transfer/PairedPeer.h"

#include <QMetaType>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;

class QLabel;

namespace vantrope {

// The settings dialog's peers: the saved ones and those found on the network in one list
// (destinationChoices), the destination checked and paired ones marked, with the buttons that
// edit the saved ones. Edits change the list held here only; the dialog writes it with its
// other values when it closes, so that one save carries everything and a refused edit leaves
// nothing behind.
class PeersBox : public QWidget
{
    Q_OBJECT

public:
    using PinSource = std::function<std::vector<PairedPeer>()>;

    explicit PeersBox(QWidget* parent = nullptr);

    // At the dialog's opening: the saved peers as the settings have them, the pins read anew.
    void load(std::vector<SavedPeer> saved);
    // The saved peers with the edits made since load().
    const std::vector<SavedPeer>& saved() const { return saved_; }
    bool edited() const { return saved_ != loaded_; }

    void setFound(std::vector<FoundService> found);
    // Reads the pins anew: one was kept or removed while the dialog is open.
    void refreshPins();
    // Why no peer can be found on the network now, told in one line below the list; empty
    // while they can be.
    void setFindingUnavailable(const QString& reason);
    void setPinSource(PinSource pins);
    void setPeerQuestion(PeerQuestion question);
    // The destination the dialog's two client-side edits hold, which is checked.
    void setDestination(const std::string& host, const std::string& port);

    // In the tab order: the list, then the buttons.
    std::vector<QWidget*> controls() const;

signals:
    // A row was clicked or Enter pressed on it: its host and port are the destination now.
    void chosen(const vantrope::SavedPeer& peer);
    void pairingAsked(const vantrope::SavedPeer& peer);
    // ペアリング解除 on a paired row: the pin with this fingerprint is to go.
    void unpairingAsked(const std::string& fingerprint, const std::string& peerName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Rows anew from the lists, keeping the selected one where it still is.
    void refresh();
    std::optional<DestinationChoice> selected() const;
    void updateButtons();
    void addFound();
    void addByAddress();
    void renameSelected();
    void removeSelected();
    void askPairing();
    void askUnpairing();
    // Runs edit on a copy of the saved peers and keeps it only when it raised nothing; a
    // SavedPeerError is told in the error display.
    // edit returns the name of the saved peer to select afterwards; name is the one the error
    // display speaks of.
    void editSaved(const std::function<std::string(std::vector<SavedPeer>&)>& edit,
                   const std::string& name);
    void select(const std::string& name, bool found);

    QListWidget* list_;
    QPushButton* addFoundButton_;
    QPushButton* addAddressButton_;
    QPushButton* renameButton_;
    QPushButton* removeButton_;
    QPushButton* pairingButton_;
    QPushButton* unpairButton_;
    // Says why no peer can be found, while none can.
    QLabel* unavailable_;
    std::vector<SavedPeer> loaded_;
    std::vector<SavedPeer> saved_;
    std::vector<FoundService> found_;
    std::vector<PairedPeer> pins_;
    PinSource pinSource_;
    PeerQuestion ask_ = makePeerQuestionBox();
    std::string host_;
    std::string port_;
    // What the rows show, in their order.
    std::vector<DestinationChoice> choices_;
};

// What the window says of a peer that cannot be saved as asked, in its own words.
// name: the one asked for.
QString savedPeerProblemText(const SavedPeerError& error, const std::string& name);

} // namespace vantrope

// For queued connections and signal spies.
Q_DECLARE_METATYPE(vantrope::SavedPeer)
