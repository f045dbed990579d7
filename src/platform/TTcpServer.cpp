#include "TTcpServer.h"

#include "HostPortRules.h"
#include "SystemError.h"
#include "UniqueFd.h"

#include <cerrno>
#include <condition_variable>
#include <list>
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

// Every field but thread is guarded by the server's mutex.
struct Handler
{
    std::thread thread;
    std::condition_variable wake;
    int connection = -1; // handed over by the listening thread, not yet finished
    AcceptOrder::Ticket ticket;
    bool idle = false;
    bool finished = false;
};

void closeConnection(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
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
    void serve(Handler& handler);
    bool handlerAvailable() const;
    void handOver(int connection);
    void joinFinishedHandlers();

    const AcceptHandler onAccept_;
    AcceptOrder order_;
    UniqueFd wakeUp_;
    std::thread listener_;

    std::mutex mutex_;
    std::condition_variable handlerFreed_;
    bool stopping_ = false;
    std::list<std::unique_ptr<Handler>> handlers_;
    // Connections inside a handler. An fd leaves this set before it is closed, so a stop
    // never shuts down a number that the system has given out again.
    std::set<int> inService_;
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
    if (!wakeUp)
        return;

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
            for (int connection : inService_)
                ::shutdown(connection, SHUT_RDWR);
            for (auto& handler : handlers_)
                handler->wake.notify_one();
            handlerFreed_.notify_all();
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeUp_.get(), &one, sizeof one);
        listener_.join();
        // The listening thread has ended, so the pool no longer changes but for handlers
        // leaving it.
        for (auto& handler : handlers_)
            handler->thread.join();
        handlers_.clear();
    }
    listening_.reset();
    wakeUp_.reset();
    active_ = false;
}

bool TTcpServer::Impl::handlerAvailable() const
{
    int alive = 0;
    for (const auto& handler : handlers_) {
        if (handler->finished)
            continue;
        if (handler->idle)
            return true;
        ++alive;
    }
    return alive < kMaxHandlers;
}

void TTcpServer::Impl::joinFinishedHandlers()
{
    std::vector<std::unique_ptr<Handler>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = handlers_.begin(); it != handlers_.end();) {
            if ((*it)->finished) {
                finished.push_back(std::move(*it));
                it = handlers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& handler : finished)
        handler->thread.join();
}

void TTcpServer::Impl::listenLoop()
{
    for (;;) {
        joinFinishedHandlers();
        {
            // Accept only when a handler can take the connection; until then further
            // connections wait in the listen queue.
            std::unique_lock lock(mutex_);
            handlerFreed_.wait(lock, [this] { return stopping_ || handlerAvailable(); });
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

        const int connection = ::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of resources: give the handlers a moment instead of spinning.
                pollfd wake{wakeUp_.get(), POLLIN, 0};
                ::poll(&wake, 1, 100);
            }
            continue;
        }
        handOver(connection);
    }
}

void TTcpServer::Impl::handOver(int connection)
{
    std::unique_lock lock(mutex_);
    if (stopping_) {
        lock.unlock();
        closeConnection(connection);
        return;
    }
    inService_.insert(connection);
    for (auto& handler : handlers_) {
        if (handler->idle && !handler->finished) {
            handler->idle = false;
            handler->connection = connection;
            handler->ticket = order_.issue();
            handler->wake.notify_one();
            return;
        }
    }
    auto handler = std::make_unique<Handler>();
    handler->connection = connection;
    handler->ticket = order_.issue();
    Handler& added = *handler;
    try {
        handlers_.push_back(std::move(handler));
        added.thread = std::thread(&Impl::serve, this, std::ref(added));
    } catch (...) {
        if (!handlers_.empty() && handlers_.back().get() == &added)
            handlers_.pop_back();
        inService_.erase(connection);
        lock.unlock();
        closeConnection(connection);
    }
}

void TTcpServer::Impl::serve(Handler& handler)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        handler.wake.wait(lock, [&] { return stopping_ || handler.connection >= 0; });
        if (stopping_)
            break;
        const int connection = handler.connection;
        AcceptOrder::Ticket ticket = std::move(handler.ticket);
        lock.unlock();

        bool raised = false;
        try {
            TCustomIpClient client(connection, &ticket);
            onAccept_(client);
        } catch (...) {
            raised = true;
        }

        lock.lock();
        inService_.erase(connection);
        handler.connection = -1;
        lock.unlock();
        closeConnection(connection);
        ticket = {};
        lock.lock();

        if (raised)
            break;
        handler.idle = true;
        handlerFreed_.notify_one();
    }
    if (handler.connection >= 0) {
        // Handed over as the stop began: closed without being served.
        inService_.erase(handler.connection);
        closeConnection(handler.connection);
        handler.connection = -1;
        handler.ticket = {};
    }
    handler.idle = false;
    handler.finished = true;
    handlerFreed_.notify_one();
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
