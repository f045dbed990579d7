#include "platform/BrokenPipes.h"

#include <csignal>

namespace vantrope {

namespace {

void onBrokenPipe(int) {}

} // namespace

void catchBrokenPipes()
{
    struct sigaction current
    {
    };
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction action
    {
    };
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace vantrope
