/*
 * Swaps TCP listeners so that a failed change of port costs nothing. apply() starts a second
 * TcpServer beside running_ and moves it in only when it listens; otherwise the candidate is kept
 * in refused_ for its port and error text. The message methods read these two members, so they
 * describe the state left by the latest apply() or stop().
 */
#include "app/ListenerControl.h"

#include "platform/HostPortRules.h"
#include "platform/TcpServer.h"

#include <utility>

namespace vantrope {

namespace {

const QString kProgramName = QStringLiteral("Vantrope");

// A listener started with an empty port text has its port picked by the system.
bool chosenBySystem(const TcpServer& server)
{
    return server.isListening() && server.localPort().empty();
}

} // namespace

ListenerControl::ListenerControl(ConnectionHandler& handler)
    : handler_(handler), running_(std::make_unique<TcpServer>(handler_))
{}

ListenerControl::Outcome ListenerControl::apply(const std::string& localPort)
{
    // Resolved before anything is touched, so an exception from here leaves both listeners as they
    // were.
    const std::uint16_t wanted = resolvePort(localPort);
    // "5001", "05001" and a service name may all be one port, which the running listener holds.
    if (running_->isListening() &&
        (localPort == running_->localPort() || (wanted != 0 && wanted == running_->serverPort()))) {
        refused_.reset();
        return Outcome::Kept;
    }
    auto candidate = std::make_unique<TcpServer>(handler_);
    candidate->setLocalPort(localPort);
    candidate->start();
    if (!candidate->isListening()) {
        refused_ = std::move(candidate);
        return Outcome::Refused;
    }
    // The old listener stops here, ending what it still served, as a restart would.
    running_ = std::move(candidate);
    refused_.reset();
    return Outcome::Started;
}

void ListenerControl::stop()
{
    // With the refused one gone, server() reports the stopped listener.
    refused_.reset();
    running_->stop();
}

// The reference holds only until the next apply() or stop(), which may destroy that listener.
const TcpServer& ListenerControl::server() const
{
    return running_->isListening() || !refused_ ? *running_ : *refused_;
}

QString ListenerControl::toolTip() const
{
    if (!chosenBySystem(*running_))
        return kProgramName;
    return QStringLiteral("%1 (ポート %2)").arg(kProgramName).arg(running_->serverPort());
}

QString ListenerControl::outcomeText(Outcome outcome) const
{
    switch (outcome) {
    case Outcome::Kept:
        return {};
    case Outcome::Started:
        if (!chosenBySystem(*running_))
            return {};
        return QStringLiteral("システムが選んだポート %1 で受信しています")
            .arg(running_->serverPort());
    case Outcome::Refused:
        break;
    }
    // refused_ is set only by a refused apply(), so the outcome passed must be that of the latest
    // one.
    QString text = QStringLiteral("ポート '%1' で受信を開始できません: %2")
                       .arg(QString::fromStdString(refused_->localPort()),
                            QString::fromStdString(refused_->errorString()));
    if (running_->isListening())
        text += QStringLiteral("\nポート %1 で受信を続けます").arg(running_->serverPort());
    return text;
}

} // namespace vantrope
