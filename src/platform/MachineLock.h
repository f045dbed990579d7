#pragma once

#include "platform/UniqueFd.h"

#include <atomic>
#include <functional>
#include <string>

namespace vantrope {

// A lock shared by every process of the machine, of any user, named by a short text. It is an
// abstract-namespace Unix socket bound to the name: the bind is exclusive, needs no file and no
// permission, and the kernel lets go of it when its holder dies. Those who wait queue on the
// holder's socket, and the holder hands the socket itself to the first of them when it lets go,
// so waiters take turns in the order they came and a holder that locks again at once cannot
// starve them.
class MachineLock
{
public:
    enum class Status {
        Held,
        Cancelled, // the cancel flag was set while waiting
        Failed,    // the lock cannot be used here (error() says why); nothing is held
    };

    // Waits until the lock is free and takes it. waiting is called once, on this thread, when it
    // has queued behind another holder; cancel (may be null) is watched while waiting.
    MachineLock(const std::string& name, const std::atomic<bool>* cancel,
                const std::function<void()>& waiting);
    // Hands the lock to the first waiter, or lets go of it.
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    Status status() const { return status_; }
    int error() const { return error_; }

private:
    enum class Turn { Taken, Retry, Cancelled, Failed };
    // Queues behind the holder and waits to be handed the lock; waiting is called once queued,
    // unless told says it has been already.
    Turn waitForTurn(const std::atomic<bool>* cancel, const std::function<void()>& waiting,
                     bool& told);

    std::string address_; // the abstract name with its leading NUL
    UniqueFd socket_;     // bound and listening while held
    Status status_ = Status::Failed;
    int error_ = 0;
};

} // namespace vantrope
