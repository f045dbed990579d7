/*
 * Gathers the machine's addresses from its network interfaces and shows them in a label with the
 * receiving port. The label does not follow changes by itself: its text is built in refresh(),
 * which asks the system and the port source again each time, so the source must be set before the
 * refresh that is to show its port.
 */
#include "app/settings/ListeningAddresses.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

#include <utility>

namespace vantrope {

QStringList machineAddresses()
{
    QStringList ipv4;
    QStringList ipv6;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            const bool ipv6LinkLocal =
                address.protocol() == QAbstractSocket::IPv6Protocol && address.isLinkLocal();
            if (address.isLoopback() || ipv6LinkLocal)
                continue;
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                ipv4.push_back(address.toString());
            else if (address.protocol() == QAbstractSocket::IPv6Protocol)
                ipv6.push_back(address.toString());
        }
    }
    // An address found on more than one interface is listed once, at its first place; the
    // interfaces' order is otherwise kept within each family.
    ipv4.removeDuplicates();
    ipv6.removeDuplicates();
    return ipv4 + ipv6;
}

ListeningAddresses::ListeningAddresses(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("listeningAddressesLabel"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selectable text takes the focus otherwise, and Enter and Tab must step past it.
    setFocusPolicy(Qt::NoFocus);
}

void ListeningAddresses::setPortSource(PortSource source)
{
    port_ = std::move(source);
}

void ListeningAddresses::refresh()
{
    const QStringList addresses = machineAddresses();
    // Calling an empty std::function would throw, so a label without a source reads as port 0, the
    // same as when nothing listens.
    const std::uint16_t port = port_ ? port_() : 0;
    const QString listed = addresses.isEmpty() ? tr("(ネットワークに接続されていません)")
                                               : addresses.join(QStringLiteral(", "));
    const QString listening = port != 0 ? QString::number(port) : tr("(受信していません)");
    setText(tr("このマシンのアドレス: %1\n受信中のポート: %2").arg(listed, listening));
}

} // namespace vantrope
