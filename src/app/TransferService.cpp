/*
 * Carries calls to a receiver and a send queue, and their reports back out as signals. The hooks
 * handed to both at construction copy each report into a closure, which post() queues to this
 * object's thread, where the signal is emitted. Listening and the receiving rules go to the
 * receiver, drops to the queue.
 */
#include "app/TransferService.h"

#include "app/SettingsFile.h"

#include <QMetaObject>

#include <utility>

namespace vantrope {

// receiverHooks() and sendHooks() run before the member they are passed to exists, so they may
// capture this but must not touch receiving_ or sending_.
TransferService::TransferService(ReceiverOptions receiverOptions, SenderOptions senderOptions,
                                 QObject* parent)
    : QObject(parent), receiving_(receiverHooks(), receiverOptions),
      sending_(sendHooks(), std::move(senderOptions))
{}

TransferService::~TransferService()
{
    // Written out rather than left to the order of the members. What the threads posted and was
    // not yet delivered goes with this object.
    receiving_.close();
    sending_.cancel();
}

template <typename Emit> void TransferService::post(Emit emitSignal)
{
    // Queued even if the caller is already on this object's thread, so no slot runs inside the
    // hook that reported.
    QMetaObject::invokeMethod(this, std::move(emitSignal), Qt::QueuedConnection);
}

ReceiverHooks TransferService::receiverHooks()
{
    ReceiverHooks hooks;
    hooks.saveFolder = [] { return readSettings().localDir; };
    hooks.fileReceived = [this](const ReceivedFile& file) {
        // Read before posting: if the event loop is busy for 3 seconds, the signal comes late but
        // carries the earlier time.
        const Clock::time_point at = Clock::now();
        post([this, file, at] { emit fileReceived(file, at); });
    };
    hooks.problem = [this](const ReceiveProblem& problem) {
        post([this, problem] { emit receiveProblem(problem); });
    };
    hooks.senderRefused = [this](const std::string& address) {
        post([this, text = QString::fromStdString(address)] { emit senderRefused(text); });
    };
    return hooks;
}

SendQueueHooks TransferService::sendHooks()
{
    SendQueueHooks hooks;
    // Read on the worker at the start of every drop.
    hooks.destination = settingsDestination;
    hooks.progress = [this](const SendProgress& progress) {
        post([this, progress] { emit sendProgress(progress); });
    };
    hooks.finished = [this](const DropOutcome& outcome) {
        post([this, outcome] { emit dropFinished(outcome); });
    };
    return hooks;
}

ReceiveService::Listening TransferService::listen(const std::string& port)
{
    const ReceiveService::Listening outcome = receiving_.listen(port);
    // The signal is emitted inside this call, so directly connected slots run before the caller
    // has the outcome.
    if (outcome != ReceiveService::Listening::Kept)
        emit listeningChanged();
    return outcome;
}

void TransferService::applyOptions(const LoadedOptions& loaded)
{
    Receiver& receiver = receiving_.receiver();
    receiver.setAllowList(loaded.allowList);
    receiver.setCollision(loaded.options.collision);
    receiver.setReserveMiB(loaded.options.reserveMiB);
}

void TransferService::send(std::vector<std::string> paths, Unsendable unsendable)
{
    sending_.enqueue(std::move(paths), unsendable);
}

void TransferService::cancelSend()
{
    sending_.cancel();
}

} // namespace vantrope
