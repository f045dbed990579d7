/*
 * Closes the descriptor it held once the new one is stored.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

namespace vantrope {

void UniqueFd::reset(int fd)
{
    int old = std::exchange(fd_, fd);
    if (old >= 0)
        ::close(old);
}

} // namespace vantrope
