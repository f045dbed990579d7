/*
 * Hands out rising numbers and keeps those not yet released in an ordered set, so a ticket's turn
 * has come when its own number is the smallest left. With 3, 4 and 5 outstanding, releasing 4
 * wakes the waiters, but 5 still waits for 3.
 */
#include "AcceptOrder.h"

#include <utility>

namespace vantrope {

AcceptOrder::Ticket::Ticket(Ticket&& other) noexcept
    : order_(std::exchange(other.order_, nullptr)), number_(other.number_)
{}

AcceptOrder::Ticket& AcceptOrder::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        release();
        order_ = std::exchange(other.order_, nullptr);
        number_ = other.number_;
    }
    return *this;
}

AcceptOrder::Ticket::~Ticket()
{
    release();
}

void AcceptOrder::Ticket::WaitTurn() const
{
    if (!order_)
        return;
    std::unique_lock lock(order_->mutex_);
    order_->released_.wait(lock, [this] { return *order_->outstanding_.begin() == number_; });
}

void AcceptOrder::Ticket::release()
{
    if (!order_)
        return;
    {
        std::lock_guard lock(order_->mutex_);
        order_->outstanding_.erase(number_);
    }
    // All waiters are woken: only the holder of the smallest number can go on, and notify_one
    // could pick another.
    order_->released_.notify_all();
    order_ = nullptr;
}

AcceptOrder::Ticket AcceptOrder::issue()
{
    std::lock_guard lock(mutex_);
    const std::uint64_t number = next_++;
    outstanding_.insert(number);
    return Ticket(this, number);
}

} // namespace vantrope
