#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace vantrope {

// Lets handlers that run on several threads take their connections in the order in which they
// were accepted. The listening thread draws a ticket per accepted connection; a handler's
// WaitTurn returns once every earlier ticket has been released. A ticket is released when it
// is destroyed, so a connection dropped without being served never blocks the ones after it.
class AcceptOrder
{
public:
    class Ticket
    {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        // Waits until every connection accepted before this one has been released.
        void WaitTurn() const;

    private:
        friend class AcceptOrder;
        Ticket(AcceptOrder* order, std::uint64_t number) : order_(order), number_(number) {}
        void release();

        AcceptOrder* order_ = nullptr;
        std::uint64_t number_ = 0;
    };

    Ticket issue();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::uint64_t next_ = 0;
    std::set<std::uint64_t> outstanding_;
};

} // namespace vantrope
