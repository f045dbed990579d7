/*
 * Masks the signals a command collects with a single wait instead of handlers. blockStopSignals
 * makes the set and blockDoneSignal extends it, both before threads start, since a new thread
 * inherits its creator's mask.
 */
#include "cli/StopSignals.h"

#include <pthread.h>

namespace vantrope::cli {

sigset_t blockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return stopSignals;
}

int blockDoneSignal(sigset_t& set)
{
    sigset_t done;
    sigemptyset(&done);
    sigaddset(&done, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &done, nullptr);
    sigaddset(&set, SIGUSR1);
    return SIGUSR1;
}

} // namespace vantrope::cli
