#include "TTcpServer.h"

#include "HostPortRules.h"
#include "SystemError.h"
#include "UniqueFd.h"

#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <netinet/tcp.h>
#include <optional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantrope {

namespace {

struct Waiting
{
    int fd;
    std::uint32_t address;
    std::chrono::steady_clock::time_point acceptedAt;
};

void closeConnection(int fd)
{
    // A connection that its handler set to end with a reset (SO_LINGER 0) must not end cleanly
    // first.
    linger ending{};
    socklen_t size = sizeof ending;
    const bool reset = ::getsockopt(fd, SOL_SOCKET, SO_LINGER, &ending, &size) == 0 &&
                       ending.l_onoff != 0 && ending.l_linger == 0;
    if (!reset)
        ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Notices a peer that vanished without a word after about a minute and a half of silence,
// where the system default is two hours.
void keepAlive(int fd)
{
    const int on = 1, idle = 60, interval = 10, count = 3;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

} // namespace

class TTcpServer::Impl
{
public:
    explicit Impl(AcceptHandler onAccept) : onAccept_(std::move(onAccept)) {}
    ~Impl() { stop(); }

    void start();
    void stop();

    std::string host_;
    std::string port_;
    bool active_ = false;
    UniqueFd listening_;
    std::string listenError_;

private:
    void listenLoop();
    void serve();
    // With the mutex held: the first waiting connection whose address is not in service.
    std::optional<Waiting> takeServable();
    void handOver(int connection, std::uint32_t address);

    const AcceptHandler onAccept_;
    UniqueFd wakeUp_; // readable from the stop on; handlers' reads watch it too
    std::atomic<bool> stopping_ = false;
    std::thread listener_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> handlers_;
    int idleHandlers_ = 0;
    int held_ = 0;                // waiting or in service
    std::deque<Waiting> waiting_; // in the order accepted
    std::map<std::uint32_t, int> waitingPerPeer_;
    std::set<std::uint32_t> inService_; // addresses
};

void TTcpServer::Impl::start()
{
    const std::optional<std::uint32_t> address = resolveHost(host_);
    const std::uint16_t port = resolvePort(port_);
    active_ = true;
    listenError_.clear();
    if (!address) {
        listenError_ = "'" + host_ + "' gives no IPv4 address";
        return;
    }

    // Non-blocking, so an accept after a pending connection went away cannot hang.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        listenError_ = systemErrorText(errno);
        return;
    }
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = *address;
    local.sin_port = htons(port);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd.get(), kBacklog) != 0) {
        listenError_ = systemErrorText(errno);
        return;
    }
    UniqueFd wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeUp) {
        listenError_ = systemErrorText(errno);
        return;
    }

    listening_ = std::move(fd);
    wakeUp_ = std::move(wakeUp);
    stopping_ = false;
    try {
        listener_ = std::thread(&Impl::listenLoop, this);
    } catch (...) {
        listening_.reset();
        wakeUp_.reset();
        active_ = false;
        throw;
    }
}

void TTcpServer::Impl::stop()
{
    if (!active_)
        return;
    if (listener_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeUp_.get(), &one, sizeof one);
        listener_.join();
        // The listening thread has ended, so the pool no longer grows.
        for (std::thread& handler : handlers_)
            handler.join();
        handlers_.clear();
        idleHandlers_ = 0;
        for (const Waiting& connection : waiting_)
            closeConnection(connection.fd);
        waiting_.clear();
        waitingPerPeer_.clear();
        held_ = 0;
    }
    listening_.reset();
    wakeUp_.reset();
    active_ = false;
}

void TTcpServer::Impl::listenLoop()
{
    for (;;) {
        {
            // Past the limit, further connections wait in the listen queue.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || held_ < kMaxHeld; });
            if (stopping_)
                return;
        }

        pollfd waiting[2] = {{listening_.get(), POLLIN, 0}, {wakeUp_.get(), POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waiting[1].revents != 0)
            return;
        if (waiting[0].revents == 0)
            continue;

        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int connection =
            ::accept4(listening_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of resources: give the handlers a moment instead of spinning.
                pollfd wake{wakeUp_.get(), POLLIN, 0};
                ::poll(&wake, 1, 100);
            }
            continue;
        }
        keepAlive(connection);
        handOver(connection, peer.sin_addr.s_addr);
    }
}

void TTcpServer::Impl::handOver(int connection, std::uint32_t address)
{
    std::unique_lock lock(mutex_);
    int& queued = waitingPerPeer_[address];
    if (stopping_ || queued >= kMaxWaitingPerPeer) {
        if (queued == 0)
            waitingPerPeer_.erase(address);
        lock.unlock();
        closeConnection(connection);
        return;
    }
    ++queued;
    ++held_;
    waiting_.push_back({connection, address, std::chrono::steady_clock::now()});
    changed_.notify_all();
    // Idle handlers may not have woken for connections handed over before: count those too.
    if (idleHandlers_ >= static_cast<int>(waiting_.size()) ||
        static_cast<int>(handlers_.size()) >= kMaxHandlers)
        return;
    try {
        handlers_.emplace_back(&Impl::serve, this);
    } catch (...) {
        // The connection waits for one of the handlers that are already there.
    }
}

std::optional<Waiting> TTcpServer::Impl::takeServable()
{
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (inService_.count(it->address) != 0)
            continue;
        const Waiting connection = *it;
        waiting_.erase(it);
        if (--waitingPerPeer_[connection.address] == 0)
            waitingPerPeer_.erase(connection.address);
        inService_.insert(connection.address);
        return connection;
    }
    return std::nullopt;
}

void TTcpServer::Impl::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        std::optional<Waiting> connection;
        ++idleHandlers_;
        changed_.wait(lock, [&] { return stopping_ || (connection = takeServable()); });
        --idleHandlers_;
        if (!connection)
            break;
        lock.unlock();

        try {
            TCustomIpClient client(connection->fd, connection->address, connection->acceptedAt,
                                   &stopping_, wakeUp_.get());
            onAccept_(client);
        } catch (...) {
            // The handler's failure ends its connection, not the thread: connections waiting
            // for a thread must not be stranded.
        }
        closeConnection(connection->fd);

        lock.lock();
        inService_.erase(connection->address);
        --held_;
        // The address's next connection, and the listening thread, may go on.
        changed_.notify_all();
    }
}

TTcpServer::TTcpServer(AcceptHandler onAccept) : impl_(std::make_unique<Impl>(std::move(onAccept)))
{}

TTcpServer::~TTcpServer() = default;

void TTcpServer::SetLocalHost(const std::string& host)
{
    if (host == impl_->host_)
        return;
    impl_->stop();
    impl_->host_ = host;
}

void TTcpServer::SetLocalPort(const std::string& port)
{
    if (port == impl_->port_)
        return;
    impl_->stop();
    impl_->port_ = port;
}

const std::string& TTcpServer::LocalHost() const
{
    return impl_->host_;
}

const std::string& TTcpServer::LocalPort() const
{
    return impl_->port_;
}

void TTcpServer::SetActive(bool active)
{
    if (active == impl_->active_)
        return;
    if (active)
        impl_->start();
    else
        impl_->stop();
}

bool TTcpServer::Active() const
{
    return impl_->active_;
}

bool TTcpServer::Listening() const
{
    return impl_->listening_.valid();
}

const std::string& TTcpServer::ListenError() const
{
    return impl_->listenError_;
}

std::uint16_t TTcpServer::BoundPort() const
{
    if (!impl_->listening_)
        return 0;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(impl_->listening_.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

} // namespace vantrope
