#include "app/ListenerControl.h"

#include "platform/HostPortRules.h"

#include <utility>

namespace vantrope {

namespace {

const QString kProgramName = QStringLiteral("Vantrope");

bool chosenBySystem(const TTcpServer& server)
{
    return server.Listening() && server.LocalPort().empty();
}

} // namespace

ListenerControl::ListenerControl(ConnectionHandler& handler)
    : handler_(handler), running_(std::make_unique<TTcpServer>(handler_))
{}

ListenerControl::Outcome ListenerControl::apply(const std::string& localPort)
{
    const std::uint16_t wanted = resolvePort(localPort);
    // "5001", "05001" and a service name may all be one port, which the running listener holds.
    if (running_->Listening() &&
        (localPort == running_->LocalPort() || (wanted != 0 && wanted == running_->BoundPort()))) {
        refused_.reset();
        return Outcome::Kept;
    }
    auto candidate = std::make_unique<TTcpServer>(handler_);
    candidate->SetLocalPort(localPort);
    candidate->SetActive(true);
    if (!candidate->Listening()) {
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
    refused_.reset();
    running_->SetActive(false);
}

const TTcpServer& ListenerControl::server() const
{
    return running_->Listening() || !refused_ ? *running_ : *refused_;
}

QString ListenerControl::toolTip() const
{
    if (!chosenBySystem(*running_))
        return kProgramName;
    return QStringLiteral("%1 (ポート %2)").arg(kProgramName).arg(running_->BoundPort());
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
            .arg(running_->BoundPort());
    case Outcome::Refused:
        break;
    }
    QString text = QStringLiteral("ポート '%1' で受信を開始できません: %2")
                       .arg(QString::fromStdString(refused_->LocalPort()),
                            QString::fromStdString(refused_->ListenError()));
    if (running_->Listening())
        text += QStringLiteral("\nポート %1 で受信を続けます").arg(running_->BoundPort());
    return text;
}

} // namespace vantrope
