#pragma once

#include "platform/UniqueFd.h"

#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace vantrope {

// An address in the abstract namespace of Unix sockets: no file, and gone with its socket.
struct AbstractAddress
{
    sockaddr_un address{};
    socklen_t length = 0;

    // name is the abstract name with its leading NUL.
    explicit AbstractAddress(const std::string& name);
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// A Unix stream socket, close-on-exec, non-blocking unless told.
UniqueFd unixStreamSocket(bool blocking = false);

// The socket is bound to exactly this address.
bool boundTo(int fd, const AbstractAddress& expected);

} // namespace vantrope
