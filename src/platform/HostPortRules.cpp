#include "platform/HostPortRules.h"

#include "platform/Exceptions.h"
#include "platform/IntConvert.h"

#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace vantrope {

namespace {

struct AddrInfoDeleter
{
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

std::optional<std::uint16_t> lookUpService(const std::string& name)
{
    std::vector<char> buffer(1024);
    for (;;) {
        servent entry{};
        servent* found = nullptr;
        // A null protocol matches the service under any protocol.
        int error =
            ::getservbyname_r(name.c_str(), nullptr, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < 1024 * 1024) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr)
            return std::nullopt;
        return ntohs(static_cast<std::uint16_t>(found->s_port));
    }
}

} // namespace

std::optional<std::uint32_t> resolveHost(const std::string& host)
{
    if (host.empty())
        return htonl(INADDR_ANY);

    if (host[0] >= '0' && host[0] <= '9') {
        in_addr address{};
        if (::inet_aton(host.c_str(), &address) == 0)
            return std::nullopt;
        return address.s_addr;
    }

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0 || raw == nullptr)
        return std::nullopt;
    std::unique_ptr<addrinfo, AddrInfoDeleter> answer(raw);
    for (const addrinfo* entry = answer.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr)
            return reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
    }
    return std::nullopt;
}

std::uint16_t resolvePort(const std::string& port)
{
    if (port.empty())
        return 0;
    if (auto service = lookUpService(port))
        return *service;
    const std::int32_t number = strToInt(port);
    // Taking the low 16 bits would send 99999 to 34463: a number outside the range is refused.
    if (number < 0 || number > 0xFFFF)
        throw InvalidNumberError(InvalidNumberError::Problem::PortOutOfRange, port);
    return static_cast<std::uint16_t>(number);
}

void checkPortRange(const std::string& port)
{
    const std::optional<std::int32_t> number = tryStrToInt(port);
    if (number && (*number < 0 || *number > 0xFFFF) && !lookUpService(port))
        throw InvalidNumberError(InvalidNumberError::Problem::PortOutOfRange, port);
}

std::string ipv4Text(std::uint32_t address)
{
    in_addr binary{address};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &binary, text, sizeof text);
    return text;
}

} // namespace vantrope
