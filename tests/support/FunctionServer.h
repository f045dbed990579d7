#pragma once

#include "platform/ConnectionHandler.h"
#include "platform/TcpServer.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace vantrope::test {

// Serves every connection on a thread of its own, through one function.
class FunctionHandler : public ConnectionHandler
{
public:
    using Serve = std::function<void(AcceptedConnection& connection)>;

    explicit FunctionHandler(Serve serve) : serve_(std::move(serve)) {}
    Service serviceFor(const PeerAddress&, Clock::time_point) override { return {}; }
    void serve(AcceptedConnection& connection) override { serve_(connection); }

private:
    const Serve serve_;
};

namespace detail {

struct HandlerHolder
{
    explicit HandlerHolder(FunctionHandler::Serve serve) : handler(std::move(serve)) {}
    FunctionHandler handler;
};

} // namespace detail

// A server whose connections all go to one function: the handler is made before the server and
// outlives it.
class FunctionServer : private detail::HandlerHolder, public TcpServer
{
public:
    explicit FunctionServer(FunctionHandler::Serve serve)
        : HandlerHolder(std::move(serve)), TcpServer(handler)
    {}
};

// A port that nothing listens on at the moment of the call.
inline std::uint16_t freePort()
{
    FunctionServer probe([](AcceptedConnection&) {});
    probe.start();
    return probe.serverPort();
}

} // namespace vantrope::test
