#pragma once

#include <QLabel>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace vantrope {

// This machine's addresses that a peer can reach, IPv4 first: those of the interfaces that are
// up, without loopback and without IPv6 link-local addresses (which need the interface's name
// on the peer's side).
QStringList machineAddresses();

// What the user tells the peer: this machine's addresses and the port it really listens on.
// Read-only text that can be selected and copied.
class ListeningAddresses : public QLabel
{
    Q_OBJECT

public:
    // The port listened on; 0 while nothing listens.
    using PortSource = std::function<std::uint16_t()>;

    explicit ListeningAddresses(QWidget* parent = nullptr);

    void setPortSource(PortSource source);
    // Reads the addresses and the port anew.
    void refresh();

private:
    PortSource port_;
};

} // namespace vantrope
