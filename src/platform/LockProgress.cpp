#include "platform/LockProgress.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

namespace vantrope {

namespace {

// The holder answers at most this often, however often it moves.
constexpr std::chrono::milliseconds kBeatEvery{100};

} // namespace

UniqueFd ProgressBeacon::listen(const AbstractAddress& address)
{
    UniqueFd fd = unixStreamSocket();
    if (!fd || ::bind(fd.get(), address.get(), address.length) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0)
        return {};
    return fd;
}

void ProgressBeacon::beat()
{
    if (!listener_)
        return;
    const Clock::time_point now = Clock::now();
    if (beaten_ && now - lastBeat_ < kBeatEvery)
        return;
    beaten_ = true;
    lastBeat_ = now;
    for (;;) {
        UniqueFd waiter(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!waiter)
            return;
        const char sign = 'P';
        ::send(waiter.get(), &sign, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
}

ProgressWatch::ProgressWatch(const AbstractAddress& beacon, Milliseconds limit)
    : beacon_(beacon), limit_(limit), started_(Clock::now()), lastSign_(started_), askAt_(started_)
{
    refresh();
}

void ProgressWatch::read()
{
    if (!connection_)
        return;
    char sign[16];
    const ssize_t count = ::recv(connection_.get(), sign, sizeof sign, MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    const Clock::time_point now = Clock::now();
    connection_.reset();
    if (count > 0) {
        lastSign_ = now;
        // The next sign is asked for a quarter of the way to the limit: often enough to see a
        // holder that moves, seldom enough to cost nothing.
        askAt_ = now + std::max(limit_ / 4, Milliseconds(1));
    } else {
        // The holder let go of the listener (it gave the lock up, or ended); the next one is
        // asked after a while, by which time it has one.
        askAt_ = now + std::clamp(limit_ / 8, Milliseconds(10), Milliseconds(1000));
    }
}

void ProgressWatch::refresh()
{
    if (connection_ || limit_ < Milliseconds(0) || Clock::now() < askAt_)
        return;
    UniqueFd fd = unixStreamSocket();
    if (fd && ::connect(fd.get(), beacon_.get(), beacon_.length) == 0) {
        connection_ = std::move(fd);
        return;
    }
    askAt_ = Clock::now() + std::clamp(limit_ / 8, Milliseconds(10), Milliseconds(1000));
}

bool ProgressWatch::overdue() const
{
    return limit_ >= Milliseconds(0) && Clock::now() >= lastSign_ + limit_;
}

int ProgressWatch::nextMs() const
{
    if (limit_ < Milliseconds(0))
        return -1;
    Clock::time_point next = lastSign_ + limit_;
    if (!connection_)
        next = std::min(next, askAt_);
    const auto left = std::chrono::duration_cast<Milliseconds>(next - Clock::now()).count() + 1;
    return static_cast<int>(std::max<long long>(left, 0));
}

ProgressWatch::Milliseconds ProgressWatch::waited() const
{
    return std::chrono::duration_cast<Milliseconds>(Clock::now() - started_);
}

} // namespace vantrope
