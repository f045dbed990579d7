#include "platform/ConnectionLoop.h"

#include "platform/TlsClientHello.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace vantrope {

namespace {

using namespace std::chrono_literals;

// A shortage of descriptors, memory or threads passes; until then, what waits stays where it is.
constexpr auto kRetryAfterShortage = 100ms;

// Takes the descriptor by value, so it is closed on return, after any shutdown.
void closeConnection(UniqueFd fd)
{
    // A connection that its handler set to end with a reset (SO_LINGER 0) must not end cleanly
    // first.
    linger ending{};
    socklen_t size = sizeof ending;
    const bool reset = ::getsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &ending, &size) == 0 &&
                       ending.l_onoff != 0 && ending.l_linger == 0;
    if (!reset)
        ::shutdown(fd.get(), SHUT_RDWR);
}

// A peer whose connection was never served learns from the reset that nothing was taken.
void resetConnection(UniqueFd fd)
{
    const linger reset{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

// Notices a peer that vanished without a word after about a minute and a half of silence,
// where the system default is two hours.
void keepAlive(int fd)
{
    // 60 seconds idle and then 3 probes 10 seconds apart make the 90 seconds.
    const int on = 1, idle = 60, interval = 10, count = 3;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

void signal(int event)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(event, &one, sizeof one);
}

// Readable only once the bytes that decide a sniff are there (or the peer closed): a first
// byte alone would keep a level-triggered wait awake.
void setReadThreshold(int fd, int bytes)
{
    ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
}

UniqueFd eventDescriptor()
{
    UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

} // namespace

// The thread starts last, because run uses the descriptors at once and an exception before that
// leaves no thread to join.
ConnectionLoop::ConnectionLoop(int listening, ConnectionHandler& handler, Budget budget)
    : listening_(listening), handler_(handler), budget_(budget),
      epoll_(::epoll_create1(EPOLL_CLOEXEC))
{
    if (!epoll_)
        throw std::system_error(errno, std::generic_category(), "epoll_create1");
    stopEvent_ = eventDescriptor();
    finishedEvent_ = eventDescriptor();
    watch(stopEvent_.get(), true, EPOLLIN);
    watch(finishedEvent_.get(), true, EPOLLIN);
    loop_ = std::thread(&ConnectionLoop::run, this);
}

ConnectionLoop::~ConnectionLoop()
{
    // The flag goes up before the signal, so whoever the event wakes finds it set. Nothing reads
    // stopEvent_ empty, so it stays readable and wakes every thread that polls it, not just the
    // first.
    stopping_ = true;
    signal(stopEvent_.get());
    loop_.join();
}

void ConnectionLoop::watch(int fd, bool on, std::uint32_t events)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    ::epoll_ctl(epoll_.get(), on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &event);
}

void ConnectionLoop::run()
{
    updateAccepting(Clock::now());
    std::array<epoll_event, 64> events;
    while (!stopping_) {
        // The wait ends at the nearest deadline or retry time even when no descriptor stirs.
        const int count =
            ::epoll_wait(epoll_.get(), events.data(), events.size(), nextTimeout(Clock::now()));
        if (count < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            const int fd = events[static_cast<std::size_t>(i)].data.fd;
            if (fd == listening_)
                acceptWaiting(Clock::now());
            else if (fd == finishedEvent_.get())
                collectFinished();
            else if (fd != stopEvent_.get())
                readRequest(fd);
        }

        Clock::time_point now = Clock::now();
        while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
            const auto expired = *deadlines_.begin();
            readRequest(expired.second);
            // Read at the deadline, a request either ends or has a later one.
            if (!deadlines_.empty() && *deadlines_.begin() == expired)
                break;
        }
        if (now >= retryThreadsAt_) {
            // Cleared first, because startThread sets it again if there is still no thread to be
            // had.
            retryThreadsAt_ = Clock::time_point::max();
            // The count is fixed beforehand: a connection that fails again goes to the back of the
            // same queue, and looping until it is empty might not end.
            for (std::size_t n = awaitingThread_.size(); n > 0; --n) {
                Connection connection = std::move(awaitingThread_.front());
                awaitingThread_.pop_front();
                startThread(std::move(connection));
            }
        }
        // Runs after the events and deadlines, so that turns freed by them are handed on in the
        // same round.
        takeTurns();
        updateAccepting(Clock::now());
    }
    shutDown();
}

int ConnectionLoop::nextTimeout(Clock::time_point now) const
{
    Clock::time_point next = retryThreadsAt_;
    if (!deadlines_.empty())
        next = std::min(next, deadlines_.begin()->first);
    // A resume time already past is left out. While a full budget keeps the listener off, it would
    // make each wait 0 ms and the loop would spin.
    if (!accepting_ && resumeAcceptingAt_ > now)
        next = std::min(next, resumeAcceptingAt_);
    if (next == Clock::time_point::max())
        return -1;
    if (next <= now)
        return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    // Rounded up so the loop does not wake just short of the time, and capped at a day to fit an
    // int; waking early only means computing the wait anew.
    return static_cast<int>(std::min<long long>(wait, 24 * 3600 * 1000));
}

void ConnectionLoop::updateAccepting(Clock::time_point now)
{
    // One address with a full queue pauses accepting for all, since the kernel's queue cannot be
    // taken selectively. held_ counts connections from the accept until their turn ends, those in
    // service included.
    const bool wanted =
        !stopping_ && held_ < budget_.held && fullPeers_ == 0 && now >= resumeAcceptingAt_;
    if (wanted == accepting_)
        return;
    // Out of the poll set, the listener leaves what comes next in the kernel's queue.
    watch(listening_, wanted, EPOLLIN);
    accepting_ = wanted;
}

void ConnectionLoop::acceptWaiting(Clock::time_point now)
{
    // Drains the kernel's queue until it is empty or updateAccepting clears accepting_ for a
    // reached limit. The listener has to be non-blocking, or the accept after the last waiting
    // connection would hold up the loop.
    while (accepting_) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd =
            ::accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // The peer gave up before its turn came, or a signal came: on with the next one.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            // Out of descriptors or memory: the connection stays in the kernel's queue.
            resumeAcceptingAt_ = now + kRetryAfterShortage;
            updateAccepting(now);
            return;
        }
        // An IPv4 peer of a dual-stack socket comes v4-mapped, which is how PeerAddress holds
        // IPv4 anyway: one machine is one address whichever family it came by.
        const std::optional<PeerAddress> address = PeerAddress::fromSocketAddress(peer);
        if (!address || !handler_.admits(*address)) {
            resetConnection(UniqueFd(fd));
            continue;
        }
        keepAlive(fd);
        Connection connection;
        connection.fd = UniqueFd(fd);
        connection.address = *address;
        connection.acceptedAt = Clock::now();
        handler_.accepted(connection.address);
        Peer& waitingFrom = peers_[connection.address];
        waitingFrom.waiting.push_back(std::move(connection));
        ++held_;
        // Equality counts the address once, as it becomes full. Accepting then stops, so the queue
        // cannot grow past the limit, and takeTurns undoes the count when it takes one out.
        if (static_cast<int>(waitingFrom.waiting.size()) == budget_.waitingPerAddress)
            ++fullPeers_;
        // busy stays set while the address waits in ready_ or has a connection in service, which
        // keeps it from being lined up twice and served in parallel.
        if (!waitingFrom.busy) {
            waitingFrom.busy = true;
            ready_.push_back(*address);
        }
        updateAccepting(now);
    }
}

void ConnectionLoop::takeTurns()
{
    while (!ready_.empty() && !stopping_) {
        Peer& peer = peers_.at(ready_.front());
        ready_.pop_front();
        // Checked before the pop, while the size still shows whether this address was counted as
        // full.
        if (static_cast<int>(peer.waiting.size()) == budget_.waitingPerAddress)
            --fullPeers_;
        Connection connection = std::move(peer.waiting.front());
        peer.waiting.pop_front();
        // peer may be gone after this call, as a turn that ends at once erases the address from
        // peers_; it must not be used below.
        startTurn(std::move(connection));
    }
}

void ConnectionLoop::startTurn(Connection connection)
{
    ConnectionHandler::Service service;
    try {
        service = handler_.serviceFor(connection.address, connection.acceptedAt);
    } catch (...) {
        closeConnection(std::move(connection.fd));
        return endTurn(connection.address);
    }
    if (!service.readsLines)
        return startThread(std::move(connection));

    connection.client = std::make_unique<AcceptedConnection>(
        connection.fd.get(), connection.address, connection.acceptedAt, &stopping_);
    connection.client->setWaiting(false);
    connection.deadline = connection.acceptedAt + service.lineTime;
    connection.client->setDeadline(connection.deadline);
    connection.request = std::make_unique<LineRequest>(service.maxLineBytes);
    if (service.sniffsTls) {
        setReadThreshold(connection.fd.get(), static_cast<int>(kTlsSniffBytes));
        connection.sniffing = true;
    }
    readOn(std::move(connection));
}

void ConnectionLoop::readOn(Connection connection)
{
    // What came while the connection waited for its turn is looked at and read at once.
    if (connection.sniffing) {
        const auto opening = sniff(connection);
        if (opening && !open(connection, *opening))
            return;
    }
    if (!connection.sniffing &&
        connection.request->read(*connection.client) != LineRequest::End::Open)
        return finishRequest(connection);
    const int fd = connection.fd.get();
    watch(fd, true, EPOLLIN | EPOLLRDHUP);
    deadlines_.emplace(connection.deadline, fd);
    reading_.emplace(fd, std::move(connection));
}

void ConnectionLoop::readRequest(int fd)
{
    const auto found = reading_.find(fd);
    if (found == reading_.end())
        return;
    Connection& connection = found->second;
    if (connection.sniffing) {
        const auto opening = sniff(connection);
        if (!opening)
            return;
        // Out of the poll set before the handler may take the descriptor and close it.
        watch(fd, false);
        deadlines_.erase({connection.deadline, fd});
        Connection decided = std::move(connection);
        reading_.erase(found);
        if (open(decided, *opening))
            readOn(std::move(decided));
        return;
    }
    if (connection.request->read(*connection.client) == LineRequest::End::Open)
        return;
    watch(fd, false);
    deadlines_.erase({connection.deadline, fd});
    Connection done = std::move(connection);
    reading_.erase(found);
    finishRequest(done);
}

std::optional<ConnectionHandler::Opening> ConnectionLoop::sniff(Connection& connection)
{
    const int fd = connection.fd.get();
    unsigned char first[kTlsSniffBytes];
    const ssize_t got = ::recv(fd, first, sizeof first, MSG_PEEK | MSG_DONTWAIT);
    const TlsSniff seen =
        got > 0 ? sniffTlsClientHello(first, static_cast<std::size_t>(got)) : TlsSniff::NeedMore;
    const bool waitable =
        got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    // Too few bytes by the deadline or the close is no ClientHello: the lines tell what it is.
    if (seen == TlsSniff::NeedMore && waitable && Clock::now() < connection.deadline && !stopping_)
        return std::nullopt;
    setReadThreshold(fd, 1);
    connection.sniffing = false;
    return seen == TlsSniff::Tls ? ConnectionHandler::Opening::Tls
                                 : ConnectionHandler::Opening::Plain;
}

bool ConnectionLoop::open(Connection& connection, ConnectionHandler::Opening opening)
{
    auto after = ConnectionHandler::AfterOpening::Refused;
    try {
        after = handler_.opened(connection.fd, connection.address, connection.acceptedAt, opening);
    } catch (...) {
        // The handler's failure ends its connection, not the loop.
    }
    if (after == ConnectionHandler::AfterOpening::ReadLines)
        return true;
    connection.client.reset();
    if (connection.fd) {
        if (after == ConnectionHandler::AfterOpening::Refused)
            resetConnection(std::move(connection.fd));
        else
            closeConnection(std::move(connection.fd));
    }
    endTurn(connection.address);
    return false;
}

void ConnectionLoop::finishRequest(Connection& connection)
{
    try {
        handler_.linesRead(*connection.client, *connection.request);
    } catch (...) {
        // The handler's failure ends its connection, not the loop.
    }
    // The client uses the descriptor without owning it, so it goes before the close.
    connection.client.reset();
    closeConnection(std::move(connection.fd));
    endTurn(connection.address);
}

void ConnectionLoop::startThread(Connection connection)
{
    const std::uint64_t id = nextThread_++;
    // A plain pointer, so that the connection is still here if the thread cannot start. Once it
    // has started, serveOnThread owns the object and nothing here may touch it.
    auto* handedOver = new Connection(std::move(connection));
    try {
        // The map entry is made before the thread, so running out of memory cannot leave a running
        // thread without a slot. A thread that finishes at once is not collected too early,
        // because collecting happens on this same loop thread.
        std::thread& slot = threads_[id];
        slot = std::thread(&ConnectionLoop::serveOnThread, this, id, handedOver);
    } catch (...) {
        // No thread to be had: the connection keeps its turn and tries again shortly.
        threads_.erase(id);
        awaitingThread_.push_back(std::move(*handedOver));
        delete handedOver;
        retryThreadsAt_ = std::min(retryThreadsAt_, Clock::now() + kRetryAfterShortage);
    }
}

void ConnectionLoop::serveOnThread(std::uint64_t id, Connection* handedOver)
{
    const std::unique_ptr<Connection> connection(handedOver);
    {
        // Gets the stop event too, since reads here do wait in poll and must be woken by a stop.
        AcceptedConnection client(connection->fd.get(), connection->address, connection->acceptedAt,
                                  &stopping_, stopEvent_.get());
        try {
            handler_.serve(client);
        } catch (...) {
            // The handler's failure ends its connection, not the server.
        }
    }
    // Closed before the end is reported, so the address's next connection starts only after this
    // one is closed.
    closeConnection(std::move(connection->fd));
    {
        std::lock_guard lock(finishedMutex_);
        finished_.emplace_back(id, connection->address);
    }
    // Signalled after the entry is in the list, so the loop finds it when it wakes.
    signal(finishedEvent_.get());
}

void ConnectionLoop::collectFinished()
{
    std::uint64_t count;
    // Reading resets the event's counter, and several signals may arrive as one, hence the list.
    // It has to come before the swap: the other way round, a thread finishing in between would
    // have its signal consumed and its entry left lying.
    [[maybe_unused]] const ssize_t read = ::read(finishedEvent_.get(), &count, sizeof count);
    std::vector<std::pair<std::uint64_t, PeerAddress>> finished;
    {
        std::lock_guard lock(finishedMutex_);
        finished.swap(finished_);
    }
    for (const auto& [id, address] : finished) {
        // Hardly waits, as the thread has at most its signal left to send.
        threads_.at(id).join();
        threads_.erase(id);
        endTurn(address);
    }
}

void ConnectionLoop::endTurn(const PeerAddress& address)
{
    // The address is still in peers_, as only this function removes it before the shutdown.
    --held_;
    const auto peer = peers_.find(address);
    if (peer->second.waiting.empty())
        peers_.erase(peer);
    else
        ready_.push_back(address);
}

// Runs on the loop thread, so the handler's loop calls still come one at a time. Every connection
// is accounted for by its state: being read, awaiting a thread, queued, or on a thread.
void ConnectionLoop::shutDown()
{
    if (accepting_)
        watch(listening_, false);
    accepting_ = false;

    // What is in service ends as the stop finds it: reads see the stop at once.
    for (auto& [fd, connection] : std::exchange(reading_, {})) {
        connection.request->read(*connection.client);
        finishRequest(connection);
    }
    // These had their turn and serveFor's answer, so they go to serve and are not counted as
    // unserved; they run here one after another.
    for (Connection& connection : std::exchange(awaitingThread_, {})) {
        {
            AcceptedConnection client(connection.fd.get(), connection.address,
                                      connection.acceptedAt, &stopping_, stopEvent_.get());
            try {
                handler_.serve(client);
            } catch (...) {
            }
        }
        closeConnection(std::move(connection.fd));
    }
    for (auto& [address, peer] : peers_) {
        const int count = static_cast<int>(peer.waiting.size());
        for (Connection& connection : peer.waiting)
            resetConnection(std::move(connection.fd));
        peer.waiting.clear();
        // An address can be present with nothing queued, when its only connection is in service.
        if (count > 0) {
            try {
                handler_.closedUnserved(address, count);
            } catch (...) {
            }
        }
    }
    // Joined last, so queued peers get their reset without waiting for running handlers. The
    // threads may still write to finished_ and finishedEvent_, which live until the destructor's
    // body has ended.
    for (auto& [id, thread] : threads_)
        thread.join();
    threads_.clear();
    peers_.clear();
    ready_.clear();
    deadlines_.clear();
}

} // namespace vantrope
