// Linked into a test program, it gives the program, and every program it starts, a send turn of
// its own: test programs run side by side would otherwise take turns with each other, and with
// whatever else sends on the machine.
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const bool ownSendTurn = [] {
    const std::string name = "vantrope-test-send:" + std::to_string(::getpid());
    return ::setenv("VANTROPE_SEND_TURN", name.c_str(), 0) == 0;
}();

} // namespace
