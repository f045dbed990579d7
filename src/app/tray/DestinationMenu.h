#pragma once

#include "config/SavedPeers.h"
#include "platform/FoundService.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace vantrope {

// One item of the submenu 送信先: a saved peer, or one found on the network, whose host and
// port would become the destination.
struct DestinationChoice
{
    SavedPeer peer;
    bool found = false;
    bool current = false;

    bool operator==(const DestinationChoice&) const = default;
};

// The saved peers, then the found ones that are not this program itself, each marked current
// where its host and port are the destination's. A found peer goes by its first address, as
// its announced host name is only a hint.
std::vector<DestinationChoice> destinationChoices(const std::vector<SavedPeer>& saved,
                                                  const std::vector<FoundService>& found,
                                                  const std::string& host, const std::string& port);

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
