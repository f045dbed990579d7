/*
 * Masks the stop signals for the calling thread; a new thread inherits its creator's mask, so call
 * this before starting any.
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

} // namespace vantrope::cli
