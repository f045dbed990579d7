#include "app/engine/TransferService.h"

#include "app/settings/SettingsModel.h"
#include "transfer/PrintableText.h"

#include <QMetaObject>

#include <utility>

namespace vantrope {

TransferService::TransferService(const SettingsModel& settings, ReceiverOptions receiverOptions,
                                 SenderOptions senderOptions, QObject* parent)
    : QObject(parent), settings_(settings), history_(historyHooks()),
      receiving_(receiverHooks(), receiverOptions), sending_(sendHooks(), std::move(senderOptions))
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
    QMetaObject::invokeMethod(this, std::move(emitSignal), Qt::QueuedConnection);
}

TransferHistoryHooks TransferService::historyHooks()
{
    TransferHistoryHooks hooks;
    hooks.unusable = [this](const std::string& reason) {
        // The reason names the store's path, which the environment gave.
        post([this, text = QString::fromStdString(printableText(reason, 1000))] {
            emit historyUnusable(text);
        });
    };
    hooks.written = [this] { post([this] { emit historyWritten(); }); };
    return hooks;
}

ReceiverHooks TransferService::receiverHooks()
{
    ReceiverHooks hooks;
    hooks.saveFolder = [this] {
        std::string folder = settings_.snapshot()->settings.localDir;
        history_.saveFolderTaken(folder);
        return folder;
    };
    hooks.fileReceived = [this](const ReceivedFile& file) {
        const Clock::time_point at = Clock::now();
        history_.fileReceived(file);
        post([this, file, at] { emit fileReceived(file, at); });
    };
    hooks.problem = [this](const ReceiveProblem& problem) {
        history_.receiveProblem(problem);
        post([this, problem] { emit receiveProblem(problem); });
    };
    hooks.senderRefused = [this](const std::string& address) {
        history_.senderRefused(address);
        post([this, text = QString::fromStdString(address)] { emit senderRefused(text); });
    };
    return hooks;
}

SendQueueHooks TransferService::sendHooks()
{
    SendQueueHooks hooks;
    // Read on the worker at the start of every drop.
    hooks.destination = [this] {
        const std::shared_ptr<const SettingsContent> settings = settings_.snapshot();
        Destination destination{.host = settings->settings.remoteHost,
                                .port = settings->settings.remotePort,
                                .localHost = {}};
        history_.dropStarting(destination);
        sendingDrop_ = {destination.host, {}, 0, std::chrono::system_clock::now()};
        return destination;
    };
    hooks.progress = [this](const SendProgress& progress) {
        history_.sendProgress(progress);
        post([this, progress] { emit sendProgress(progress); });
    };
    hooks.fileSent = [this](const FileTransfer& file, std::size_t index, std::size_t) {
        history_.fileSent(file, index);
        sendingDrop_.names.push_back(file.name);
        sendingDrop_.bytes += file.bytes;
    };
    hooks.finished = [this](const DropOutcome& outcome) {
        history_.dropFinished(outcome);
        SentDrop drop = std::exchange(sendingDrop_, {});
        const bool whole = outcome.result == DropOutcome::Result::Sent && outcome.skipped.empty() &&
                           outcome.leftOut.empty() && !drop.names.empty();
        post([this, outcome, whole, drop = std::move(drop)] {
            emit dropFinished(outcome);
            if (whole)
                emit dropSent(drop);
        });
    };
    return hooks;
}

ReceiveService::Listening TransferService::listen(const std::string& port)
{
    const ReceiveService::Listening outcome = receiving_.listen(port);
    if (outcome != ReceiveService::Listening::Kept)
        emit listeningChanged();
    return outcome;
}

void TransferService::applyOptions(const Options& options)
{
    Receiver& receiver = receiving_.receiver();
    receiver.setCollision(options.collision);
    receiver.setReserveMiB(options.reserveMiB);
    receiver.setPlainFromPaired(options.plainFromPaired);
    receiver.setRequirePairing(options.requirePairing);
    if (options.history != history_.enabled()) {
        history_.setEnabled(options.history);
        emit historyEnabledChanged();
    }
}

void TransferService::setAllowList(const AllowList& allowList)
{
    receiving_.receiver().setAllowList(allowList);
}

void TransferService::send(std::vector<std::string> paths, Unsendable unsendable)
{
    history_.queueDrop(paths, [&] { return sending_.enqueue(std::move(paths), unsendable); });
}

void TransferService::cancelSend()
{
    sending_.cancel();
}

} // namespace vantrope
