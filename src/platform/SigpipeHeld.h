#pragma once

#include <csignal>
#include <pthread.h>

namespace vantrope {

// sendfile has no MSG_NOSIGNAL: while it runs, SIGPIPE is held back on this thread, and one
// that a broken connection raised is taken before it is let through again, so the failure
// shows as EPIPE and ends no process.
class SigpipeHeld
{
public:
    SigpipeHeld()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // One already pending belongs to someone else and stays.
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeHeld()
    {
        if (!alreadyPending_) {
            const timespec now{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool alreadyPending_ = false;
};

} // namespace vantrope
