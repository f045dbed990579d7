#include "platform/TcpServer.h"

#include "platform/ConnectionLoop.h"
#include "platform/DescriptorLimit.h"
#include "platform/HostPortRules.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <system_error>

namespace vantrope {

namespace {

// A held connection costs a descriptor, one in service up to three more (its file and a pipe),
// and a name waiting for its content holds a file: under a low descriptor limit the budget
// shrinks to what the limit leaves room for.
ConnectionLoop::Budget budgetFor(std::size_t descriptorLimit)
{
    const int held =
        static_cast<int>(std::clamp<std::size_t>(descriptorLimit / 4, 64, TcpServer::kMaxHeld));
    return {std::min(TcpServer::kMaxWaitingPerPeer, held), held};
}

} // namespace

class TcpServer::Impl
{
public:
    explicit Impl(ConnectionHandler& handler) : handler_(handler) {}
    ~Impl() { stop(); }

    void start();
    void stop();

    std::string host_;
    std::string port_;
    bool active_ = false;
    UniqueFd listening_;
    std::string listenError_;

private:
    ConnectionHandler& handler_;
    std::unique_ptr<ConnectionLoop> loop_;
};

namespace {

// A listening socket bound to address; on failure, the errno of the step that failed.
UniqueFd listenOn(const HostAddress& address, std::uint16_t port, bool dualStack, int& error)
{
    const int family = address.address.isIpv4() ? AF_INET : AF_INET6;
    // Non-blocking, so an accept after a pending connection went away cannot hang.
    UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        error = errno;
        return fd;
    }
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (family == AF_INET6) {
        // IPv4 peers reach a dual-stack socket as v4-mapped addresses; the system's default
        // (net.ipv6.bindv6only) is not relied on either way.
        const int v6Only = dualStack ? 0 : 1;
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
    }
    sockaddr_storage local{};
    const socklen_t length = socketAddress(address, port, local);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), length) != 0 ||
        ::listen(fd.get(), TcpServer::kBacklog) != 0) {
        error = errno;
        fd.reset();
    }
    return fd;
}

// What a system without IPv6 answers to an IPv6 socket or its bind.
bool ipv6Missing(int error)
{
    return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT;
}

} // namespace

void TcpServer::Impl::start()
{
    const std::vector<HostAddress> addresses = resolveHostAddresses(host_);
    const std::uint16_t port = resolvePort(port_);
    active_ = true;
    listenError_.clear();
    if (addresses.empty()) {
        listenError_ = "'" + host_ + "' gives no address";
        return;
    }

    int error = 0;
    UniqueFd fd;
    if (host_.empty()) {
        // All addresses of both families on one socket, where the system has IPv6.
        const HostAddress any{PeerAddress::fromIpv6(in6addr_any.s6_addr)};
        fd = listenOn(any, port, true, error);
        if (!fd && ipv6Missing(error))
            fd = listenOn(addresses.front(), port, false, error);
    } else {
        fd = listenOn(addresses.front(), port, false, error);
    }
    if (!fd) {
        listenError_ = systemErrorText(error);
        return;
    }
    try {
        loop_ = std::make_unique<ConnectionLoop>(fd.get(), handler_, budgetFor(descriptorLimit()));
    } catch (const std::system_error& e) {
        listenError_ = systemErrorText(e.code().value());
        return;
    }
    listening_ = std::move(fd);
}

void TcpServer::Impl::stop()
{
    if (!active_)
        return;
    loop_.reset();
    listening_.reset();
    active_ = false;
}

TcpServer::TcpServer(ConnectionHandler& handler) : impl_(std::make_unique<Impl>(handler)) {}

TcpServer::~TcpServer() = default;

void TcpServer::setLocalHost(const std::string& host)
{
    if (host == impl_->host_)
        return;
    impl_->stop();
    impl_->host_ = host;
}

void TcpServer::setLocalPort(const std::string& port)
{
    if (port == impl_->port_)
        return;
    impl_->stop();
    impl_->port_ = port;
}

const std::string& TcpServer::localHost() const
{
    return impl_->host_;
}

const std::string& TcpServer::localPort() const
{
    return impl_->port_;
}

void TcpServer::start()
{
    if (!impl_->active_)
        impl_->start();
}

void TcpServer::stop()
{
    impl_->stop();
}

bool TcpServer::isActive() const
{
    return impl_->active_;
}

bool TcpServer::isListening() const
{
    return impl_->listening_.valid();
}

const std::string& TcpServer::errorString() const
{
    return impl_->listenError_;
}

std::uint16_t TcpServer::serverPort() const
{
    if (!impl_->listening_)
        return 0;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(impl_->listening_.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    // The port lies at the same place in both families' addresses.
    return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
}

} // namespace vantrope
