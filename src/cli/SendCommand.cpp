#include "Commands.h"

#include <cstdio>

namespace vantrope::cli {

int runSend(const std::vector<std::string>&)
{
    std::fputs("vantrope-cli send: not available yet\n", stderr);
    return 1;
}

} // namespace vantrope::cli
