#pragma once

#include "platform/LockProgress.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace vantrope {

// A lock shared by every process of the machine, of any user, named by a short text. It is an
// abstract-namespace Unix socket bound to the name: the bind is exclusive, needs no file and no
// permission, and the kernel lets go of it when its holder dies. Those who wait queue on the
// holder's socket, and the holder hands the socket itself to the first of them when it lets go,
// so waiters take turns in the order they came and a holder that locks again at once cannot
// starve them. Since any user can take the name, a wait can be bounded: the holder shows its
// progress (see ProgressBeacon), and a waiter that sees none for the limit gives up.
class MachineLock
{
public:
    using Milliseconds = std::chrono::milliseconds;

    enum class Status {
        Held,
        Cancelled, // the cancel flag was set while waiting
        Failed,    // the lock cannot be used here (error() says why); nothing is held
        GaveUp,    // the holder showed no progress for the limit; nothing is held
    };

    // Waits until the lock is free and takes it. waiting is called once, on this thread, when it
    // has to wait behind another holder; cancel (may be null) is watched while waiting. A
    // negative stallLimit waits for as long as it takes.
    MachineLock(const std::string& name, const std::atomic<bool>* cancel,
                const std::function<void()>& waiting, Milliseconds stallLimit = Milliseconds(-1));
    // Hands the lock to the first waiter, or lets go of it.
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    Status status() const { return status_; }
    int error() const { return error_; }
    // How long the constructor waited for the lock.
    Milliseconds waited() const { return waited_; }

    // The holder moves on: those who wait see it. Cheap enough to call at every step.
    void progressed() { beacon_.beat(); }

private:
    enum class Turn { Taken, Retry, Cancelled, Failed, GaveUp };
    bool tryBind(int& bindError);
    // Queues behind the holder and waits to be handed the lock; waiting is called once queued,
    // unless told says it has been already.
    Turn waitForTurn(const std::atomic<bool>* cancel, const std::function<void()>& waiting,
                     bool& told, ProgressWatch& watch);
    // Connects to the holder's queue; when it is full, waits for room. Retry when the holder has
    // gone meanwhile.
    Turn joinQueue(UniqueFd& connection, const std::atomic<bool>* cancel,
                   const std::function<void()>& tell, ProgressWatch& watch);

    std::string address_; // the abstract name with its leading NUL
    UniqueFd socket_;     // bound and listening while held
    ProgressBeacon beacon_;
    Status status_ = Status::Failed;
    int error_ = 0;
    Milliseconds waited_{0};
};

} // namespace vantrope
