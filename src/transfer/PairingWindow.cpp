/*
 * Guards the window's end, its single slot and the last attempts with one mutex. The clock is read
 * before the lock is taken, so a clock given by the caller never runs under it.
 */
#include "transfer/PairingWindow.h"

#include <utility>

namespace vantrope {

PairingWindow::PairingWindow(Now now) : now_(std::move(now)) {}

PairingWindow::Clock::time_point PairingWindow::now() const
{
    return now_ ? now_() : Clock::now();
}

void PairingWindow::allow(Clock::duration duration)
{
    const Clock::time_point from = now();
    std::lock_guard lock(mutex_);
    until_ = from + duration;
}

void PairingWindow::stop()
{
    std::lock_guard lock(mutex_);
    until_ = Clock::time_point::min();
}

bool PairingWindow::allowed() const
{
    const Clock::time_point at = now();
    std::lock_guard lock(mutex_);
    return at < until_;
}

PairingWindow::Refusal PairingWindow::begin(const PeerAddress& address)
{
    const Clock::time_point at = now();
    std::lock_guard lock(mutex_);
    // The end itself is outside the window, and the initial minimum counts as closed.
    if (at >= until_)
        return Refusal::NotAllowed;
    // Attempts older than the gap say nothing any more.
    std::erase_if(lastAttempt_,
                  [at](const auto& entry) { return at - entry.second >= kAttemptGap; });
    if (lastAttempt_.count(address) != 0)
        return Refusal::TooSoon;
    if (busy_)
        return Refusal::Busy;
    busy_ = true;
    // Only a granted attempt is noted: after one at 0 s, a refused try at 3 s does not delay the
    // next beyond 5 s.
    lastAttempt_[address] = at;
    return Refusal::None;
}

void PairingWindow::end()
{
    std::lock_guard lock(mutex_);
    busy_ = false;
}

} // namespace vantrope
