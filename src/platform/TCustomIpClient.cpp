#include "TCustomIpClient.h"

#include <cerrno>
#include <sys/socket.h>

namespace vantrope {

namespace {
int receive(int socket, char* buffer, int size, int flags)
{
    if (size <= 0)
        return 0;
    ssize_t count;
    do
        count = ::recv(socket, buffer, static_cast<std::size_t>(size), flags);
    while (count < 0 && errno == EINTR);
    return static_cast<int>(count);
}
} // namespace

int TCustomIpClient::peek(char* buffer, int size)
{
    return receive(socket_, buffer, size, MSG_PEEK);
}

int TCustomIpClient::take(char* buffer, int size)
{
    return receive(socket_, buffer, size, 0);
}

} // namespace vantrope
