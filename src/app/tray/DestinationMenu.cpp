/*
 * Builds a menu of places to send to from the saved peers and the services found on the network.
 * destinationChoices merges the two lists and marks the paired and the current entries, choiceText
 * and choiceToolTip word an entry, and DestinationMenu rebuilds its items from the List callback
 * each time the menu opens. A click emits chosen with the peer of that item. The menu is held by
 * reference, so it has to outlive its use here.
 */
#include "app/tray/DestinationMenu.h"

#include "platform/Fingerprint.h"
#include "transfer/PeerPin.h"
#include "transfer/PrintableText.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace vantrope {

namespace {

// Enough of the fingerprint to tell two pins apart at a glance; the whole one is in the
// settings dialog and the command line.
constexpr int kShownFingerprintGroups = 2;

DestinationChoice choiceOf(SavedPeer peer, bool found, const std::vector<std::string>& addresses,
                           const std::vector<PairedPeer>& pins)
{
    // The peer is moved in first and the pin is then looked up by choice.peer.host, since the
    // parameter is no longer usable. current stays false until destinationChoices sets it.
    DestinationChoice choice{std::move(peer), found, false, false, {}};
    if (const PairedPeer* pin = pinOf(choice.peer.host, addresses, pins)) {
        choice.paired = true;
        choice.fingerprint = pin->fingerprint;
    }
    return choice;
}

} // namespace

std::vector<DestinationChoice> destinationChoices(const std::vector<SavedPeer>& saved,
                                                  const std::vector<FoundService>& found,
                                                  const std::string& host, const std::string& port,
                                                  const std::vector<PairedPeer>& pins)
{
    // Found services that no saved peer has claimed yet. This program's own service and those
    // without an address or a port are left out, which also makes addresses.front() below valid.
    std::vector<const FoundService*> unnamed;
    for (const FoundService& service : found)
        if (!service.ownService && !service.addresses.empty() && service.port != 0)
            unnamed.push_back(&service);
    std::vector<DestinationChoice> choices;
    for (const SavedPeer& peer : saved) {
        // The addresses it announces tell its pin too.
        std::vector<std::string> addresses;
        const auto named = std::find_if(unnamed.begin(), unnamed.end(),
                                        [&](const FoundService* s) { return announces(*s, peer); });
        if (named != unnamed.end()) {
            addresses = (*named)->addresses;
            // A claimed service leaves the list, so it is not shown a second time as found. If two
            // saved peers match one service, the first takes it and the second gets no announced
            // addresses for its pin lookup.
            unnamed.erase(named);
        }
        choices.push_back(choiceOf(peer, false, addresses, pins));
    }
    for (const FoundService* service : unnamed)
        choices.push_back(
            choiceOf({service->name, service->addresses.front(), std::to_string(service->port)},
                     true, service->addresses, pins));
    // Compares host and port as text, so a peer saved by host name is not current while host holds
    // its address.
    for (DestinationChoice& choice : choices)
        choice.current = choice.peer.host == host && choice.peer.port == port;
    return choices;
}

QString choiceText(const DestinationChoice& choice, bool markSaved)
{
    const QString name = QString::fromStdString(printableText(choice.peer.name));
    const QString where =
        QStringLiteral("%1:%2").arg(QString::fromStdString(printableText(choice.peer.host)),
                                    QString::fromStdString(printableText(choice.peer.port)));
    QString text;
    // found comes before markSaved, so a found service is labelled 検出 whatever the flag says. The
    // texts use DestinationMenu::tr to share the translation context of the class.
    if (choice.found)
        text = DestinationMenu::tr("%1 (検出) %2").arg(name, where);
    else if (markSaved)
        text = DestinationMenu::tr("%1 (保存) %2").arg(name, where);
    else
        text = QStringLiteral("%1 %2").arg(name, where);
    // A padlock character rather than a theme's icon: a checkable menu item with an icon
    // shows the icon in place of its check mark in some styles.
    if (choice.paired)
        text = QString::fromUtf8("\xF0\x9F\x94\x92 ") + text;
    return text;
}

QString choiceToolTip(const DestinationChoice& choice)
{
    if (!choice.paired)
        return {};
    // The grouped fingerprint is split at its spaces and the first kShownFingerprintGroups groups
    // are joined again; mid copes with fewer groups than that.
    const QStringList groups = QString::fromStdString(groupedFingerprint(choice.fingerprint))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return DestinationMenu::tr("ペアリング済み (指紋 %1 …)")
        .arg(groups.mid(0, kShownFingerprintGroups).join(QLatin1Char(' ')));
}

DestinationMenu::DestinationMenu(QMenu& menu, List list, QObject* parent)
    : QObject(parent), menu_(menu), list_(std::move(list))
{
    // A QMenu does not show the tooltips of its actions by default, and the fingerprint would stay
    // hidden.
    menu_.setToolTipsVisible(true);
    // Read when it opens: the file or the network may have changed since.
    connect(&menu_, &QMenu::aboutToShow, this, &DestinationMenu::refresh);
    // Fills the menu once now, so that it has items before it is first opened.
    refresh();
}

void DestinationMenu::refresh()
{
    // Also deletes the old actions, which the menu owns, and with them their connections.
    menu_.clear();
    const std::vector<DestinationChoice> choices = list_();
    if (choices.empty()) {
        QAction* none = menu_.addAction(tr("保存した送信先はありません"));
        none->setObjectName(QStringLiteral("trayNoDestinationAction"));
        // Disabled, so the line informs but cannot be chosen.
        none->setEnabled(false);
        return;
    }
    int index = 0;
    for (const DestinationChoice& choice : choices) {
        // A menu takes & as the mark of a mnemonic.
        QAction* item =
            menu_.addAction(choiceText(choice).replace(QLatin1Char('&'), QStringLiteral("&&")));
        if (choice.paired)
            item->setToolTip(choiceToolTip(choice));
        // Numbered from 1 in menu order: the first item is trayDestination1.
        item->setObjectName(QStringLiteral("trayDestination%1").arg(++index));
        item->setCheckable(true);
        item->setChecked(choice.current);
        // The peer is captured by copy because choices ends with this function, long before a
        // click.
        connect(item, &QAction::triggered, this, [this, peer = choice.peer] { emit chosen(peer); });
    }
}

} // namespace vantrope
