#pragma once

#include "TFileStream.h"
#include "UniqueFd.h"

#include <cstddef>
#include <functional>
#include <string>

namespace vantrope {

// Blocking IPv4 TCP client, one socket at a time. Socket errors are never raised: they show only
// in results. The destination is kept as text and resolved at every connect.
class TTcpClient
{
public:
    // Setting a value that differs from the present one closes an open socket first.
    void SetRemoteHost(const std::string& host);
    void SetRemotePort(const std::string& port);
    const std::string& RemoteHost() const { return host_; }
    const std::string& RemotePort() const { return port_; }

    // Opens a socket if none is open, resolves the host and then the port (EConvertError for a
    // port text that is not a number; the socket stays open until Disconnect) and connects with
    // the system's own time-out. Returns Connected().
    bool Connect();
    // Shuts down both directions if connected, then closes an open socket. Never raises.
    void Disconnect();
    bool Connected() const { return connected_; }

    // text and eol in one send. Returns the count sent or negative.
    long Sendln(const std::string& text, const std::string& eol = "\r\n");
    // Sees every block once it has gone out, with the total sent so far.
    using BlockSent = std::function<void(const char* block, std::size_t size, long long total)>;

    // Sends the stream from its current position in blocks of at most blockSize bytes, one
    // blocking send per block, until a read gives no bytes or a send fails. Returns the total
    // sent.
    long long SendStream(TFileStream& stream, std::size_t blockSize = 512,
                         const BlockSent& blockSent = {});

private:
    std::string host_;
    std::string port_;
    UniqueFd socket_;
    bool connected_ = false;
};

} // namespace vantrope
