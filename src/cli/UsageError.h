#pragma once

#include "platform/Exceptions.h"

#include <string>

namespace vantrope::cli {

// A wrong argument: "vantrope-cli COMMAND: MESSAGE", the command's usage line and where the
// whole help is, on stderr. command: "receive", "send", "history", "identity", "peers", or empty
// for none known. Returns the exit status for wrong arguments, 2.
int usageError(const std::string& command, const std::string& message);

// Why a port text gives no port, in the words the help uses for the command's ports: a receiver
// may listen on any port the system chooses, a sender needs one it can connect to.
std::string portProblem(const std::string& command, const InvalidNumberError& error);

} // namespace vantrope::cli
