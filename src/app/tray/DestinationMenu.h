#pragma once

#include "config/SavedPeers.h"
#include "platform/FoundService.h"
#include "transfer/PairedPeer.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QMenu;
class QString;

namespace vantrope {

// One item of the submenu 送信先 and of the settings dialog's peers: a saved peer, or one found
// on the network, whose host and port would become the destination.
struct DestinationChoice
{
    SavedPeer peer;
    bool found = false;
    bool current = false;
    // A pin's last address is the peer's host or one it announces.
    bool paired = false;
    // The pin's, when paired.
    std::string fingerprint;

    bool operator==(const DestinationChoice&) const = default;
};

// The saved peers, then the found ones that are not this program itself and that no saved peer
// names (announces()): one peer shows once, as saved, as what the user saved counts over what
// the network says. Each is marked current where its host and port are the destination's, and
// paired where pins has its pin. A found peer goes by its first address, as its announced host
// name is only a hint.
std::vector<DestinationChoice> destinationChoices(const std::vector<SavedPeer>& saved,
                                                  const std::vector<FoundService>& found,
                                                  const std::string& host, const std::string& port,
                                                  const std::vector<PairedPeer>& pins = {});

// A choice as a line of text: a padlock when paired, the name, the found mark, host:port; with
// markSaved a saved one says so too.
QString choiceText(const DestinationChoice& choice, bool markSaved = false);
// For a paired choice: which pin, by the fingerprint's first groups; empty otherwise.
QString choiceToolTip(const DestinationChoice& choice);

// Fills the submenu each time it opens, from what list() gives then, and says which item the
// user chose.
class DestinationMenu : public QObject
{
    Q_OBJECT

public:
    using List = std::function<std::vector<DestinationChoice>()>;

    DestinationMenu(QMenu& menu, List list, QObject* parent = nullptr);

    // Fills the menu now, as its opening does.
    void refresh();

signals:
    void chosen(const vantrope::SavedPeer& peer);

private:
    QMenu& menu_;
    List list_;
};

} // namespace vantrope
