#include "app/tray/DestinationMenu.h"

#include "transfer/PrintableText.h"

#include <QAction>
#include <QMenu>

namespace vantrope {

namespace {

QString menuText(const std::string& text)
{
    // A menu takes & as the mark of a mnemonic.
    return QString::fromStdString(printableText(text))
        .replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString itemText(const DestinationChoice& choice)
{
    const QString where =
        QStringLiteral("%1:%2").arg(menuText(choice.peer.host), menuText(choice.peer.port));
    if (choice.found)
        return DestinationMenu::tr("%1 (検出) %2").arg(menuText(choice.peer.name), where);
    return QStringLiteral("%1 %2").arg(menuText(choice.peer.name), where);
}

} // namespace

std::vector<DestinationChoice> destinationChoices(const std::vector<SavedPeer>& saved,
                                                  const std::vector<FoundService>& found,
                                                  const std::string& host, const std::string& port)
{
    std::vector<DestinationChoice> choices;
    for (const SavedPeer& peer : saved)
        choices.push_back({peer, false, false});
    for (const FoundService& service : found)
        if (!service.ownService && !service.addresses.empty() && service.port != 0)
            choices.push_back(
                {{service.name, service.addresses.front(), std::to_string(service.port)},
                 true,
                 false});
    for (DestinationChoice& choice : choices)
        choice.current = choice.peer.host == host && choice.peer.port == port;
    return choices;
}

DestinationMenu::DestinationMenu(QMenu& menu, List list, QObject* parent)
    : QObject(parent), menu_(menu), list_(std::move(list))
{
    // Read when it opens: the file or the network may have changed since.
    connect(&menu_, &QMenu::aboutToShow, this, &DestinationMenu::refresh);
    refresh();
}

void DestinationMenu::refresh()
{
    menu_.clear();
    const std::vector<DestinationChoice> choices = list_();
    if (choices.empty()) {
        QAction* none = menu_.addAction(tr("保存した送信先はありません"));
        none->setObjectName(QStringLiteral("trayNoDestinationAction"));
        none->setEnabled(false);
        return;
    }
    int index = 0;
    for (const DestinationChoice& choice : choices) {
        QAction* item = menu_.addAction(itemText(choice));
        item->setObjectName(QStringLiteral("trayDestination%1").arg(++index));
        item->setCheckable(true);
        item->setChecked(choice.current);
        connect(item, &QAction::triggered, this, [this, peer = choice.peer] { emit chosen(peer); });
    }
}

} // namespace vantrope
