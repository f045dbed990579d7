#pragma once

#include <csignal>

namespace vantrope::cli {

// Blocks SIGINT and SIGTERM in the calling thread and every thread started after it, so that
// only the command's own wait (sigwait, sigtimedwait) sees them; returns the set to wait for.
// SIGPIPE and SIGXFSZ are ignored: a write to a closed connection, or past a file size limit,
// then fails with an error that is reported like any other.
sigset_t blockStopSignals();

// Blocks, as blockStopSignals does, the signal by which a worker thread wakes the command's wait
// once it is done (pthread_kill), adds it to set and returns it: the wait then ends at once
// instead of looking for the end now and then.
int blockDoneSignal(sigset_t& set);

} // namespace vantrope::cli
