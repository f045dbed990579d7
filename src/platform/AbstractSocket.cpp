/*
 * Builds abstract Unix socket addresses, opens stream sockets, and checks a socket's bound address
 * against an expected one by length, then bytes.
 */
#include "platform/AbstractSocket.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vantrope {

AbstractAddress::AbstractAddress(const std::string& name)
{
    address.sun_family = AF_UNIX;
    const std::size_t size = std::min(name.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.data(), size);
    // Counts only the bytes used, because trailing zeros would belong to an abstract name: 10 name
    // bytes after a 2-byte family give 12.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size);
}

UniqueFd unixStreamSocket(bool blocking)
{
    return UniqueFd(
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0));
}

bool boundTo(int fd, const AbstractAddress& expected)
{
    sockaddr_un address{};
    socklen_t length = sizeof address;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           length == expected.length &&
           std::memcmp(&address, &expected.address, static_cast<std::size_t>(length)) == 0;
}

} // namespace vantrope
