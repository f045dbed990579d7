#include "transfer/ReceiveService.h"

#include <utility>

namespace vantrope {

ReceiveService::ReceiveService(ReceiverHooks hooks, ReceiverOptions options)
    : receiver_(std::move(hooks), options), server_(receiver_)
{}

bool ReceiveService::listen(const std::string& port)
{
    // A different port text stops the server; a server that is active but could not bind is
    // stopped so that it tries again.
    server_.setLocalPort(port);
    if (server_.isActive() && !server_.isListening())
        server_.stop();
    server_.start();
    return server_.isListening();
}

void ReceiveService::close()
{
    server_.stop();
}

} // namespace vantrope
