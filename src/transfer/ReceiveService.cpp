#include "transfer/ReceiveService.h"

#include "platform/HostPortRules.h"

#include <utility>

namespace vantrope {

namespace {

const std::string kNothing;

} // namespace

ReceiveService::ReceiveService(ReceiverHooks hooks, ReceiverOptions options)
    : receiver_(std::move(hooks), options), running_(std::make_unique<TcpServer>(receiver_))
{}

ReceiveService::~ReceiveService()
{
    close();
}

ReceiveService::Listening ReceiveService::listen(const std::string& port)
{
    const std::uint16_t wanted = resolvePort(port);
    // "5001", "05001" and a service name may all be one port, which the running listener holds.
    if (running_->isListening() &&
        (port == running_->localPort() || (wanted != 0 && wanted == running_->serverPort()))) {
        refused_.reset();
        return Listening::Kept;
    }
    auto candidate = std::make_unique<TcpServer>(receiver_);
    candidate->setLocalPort(port);
    candidate->start();
    if (!candidate->isListening()) {
        refused_ = std::move(candidate);
        return Listening::Refused;
    }
    // The old listener stops here, ending what it still served, as a restart would.
    running_ = std::move(candidate);
    refused_.reset();
    return Listening::Started;
}

void ReceiveService::close()
{
    refused_.reset();
    running_->stop();
    // With the server stopped no new TLS connection comes while these end.
    receiver_.closeTlsConnections();
}

const std::string& ReceiveService::refusedPort() const
{
    return refused_ ? refused_->localPort() : kNothing;
}

const std::string& ReceiveService::errorString() const
{
    return refused_ ? refused_->errorString() : kNothing;
}

} // namespace vantrope
