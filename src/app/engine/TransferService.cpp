/*
 * Joins the receiver, the send queue, pairing and the history, and brings their reports to the
 * thread of this object. The worker threads call the hooks built here; a hook typically records
 * into the history first, directly on its thread, and then posts a signal. Settings are read
 * through a snapshot as each transfer needs them. A drop being sent is collected in sendingDrop_,
 * which the destination hook resets, the file hooks fill and the finished hook takes away. Pairing
 * threads block until the user's answer comes back by its id.
 */
#include "app/engine/TransferService.h"

#include "app/settings/SettingsModel.h"
#include "app/texts/SendMessages.h"
#include "config/LinkSetup.h"
#include "config/PairingPins.h"
#include "transfer/LinkSenderSession.h"
#include "transfer/PrintableText.h"
#include "transfer/TlsChannel.h"

#include <QMetaObject>

#include <cerrno>
#include <utility>

namespace vantrope {

// receiverOptions is read once more by sendHooks after receiving_ is built, so it is not moved,
// unlike senderOptions.
TransferService::TransferService(const SettingsModel& settings, ReceiverOptions receiverOptions,
                                 SenderOptions senderOptions, QObject* parent)
    : QObject(parent), settings_(settings), identity_(receiverOptions.identity),
      history_(historyHooks()),
      receiving_(receiverHooks(receiverOptions.identity), receiverOptions),
      sending_(sendHooks(receiverOptions), std::move(senderOptions))
{}

TransferService::~TransferService()
{
    // Written out rather than left to the order of the members. What the threads posted and was
    // not yet delivered goes with this object. A pairing waiting for its answer is declined,
    // and a pairing this side asked for is cut off and joined.
    answers_.cancelAll();
    // Follows cancelAll because the pairing worker may be waiting for an answer; joining it first
    // would hold up the destructor until that wait ran out.
    outgoing_.stop();
    // The same holds for a receiver thread that sits in pairingRequest, waiting up to
    // kPairingAnswerTime.
    receiving_.close();
    sending_.cancel();
}

// The functor runs after the posting hook has returned, so it must own what it uses: capture
// values, not references to the hook's arguments. Calls posted from one thread arrive in their
// order.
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

ReceiverHooks TransferService::receiverHooks(const std::shared_ptr<const TlsIdentity>& identity)
{
    ReceiverHooks hooks;
    // Without an identity the hook stays empty. The lambda holds its own shared pointer, which
    // keeps the identity alive while a pairing uses it.
    if (identity)
        hooks.pairingSession = [this, identity](TlsConnection& connection) {
            pairingRequest(connection, *identity);
        };
    hooks.saveFolder = [this] {
        std::string folder = settings_.snapshot()->settings.localDir;
        history_.saveFolderTaken(folder);
        return folder;
    };
    hooks.fileReceived = [this](const ReceivedFile& file) {
        // Taken on the receiver's thread before anything else, so neither the history nor a busy
        // event loop shifts the time.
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

// Runs the whole exchange on the connection's thread. The callback is entered once there is a code
// to compare; if the exchange fails earlier, id stays 0, the name empty and the answer unset, and
// the end is still posted.
void TransferService::pairingRequest(TlsConnection& connection, const TlsIdentity& identity)
{
    std::uint64_t id = 0;
    std::string name;
    std::optional<PairingAnswers::Answer> answer;
    const PairingSessionResult outcome = answerPairingRequest(
        connection, identity,
        [&](const std::string& code, const PairingPeer& peer, const std::string& address) {
            name = peerNameOr(peer, address);
            // Waits before the question is out, so that no quick answer is lost.
            id = answers_.open();
            post([this, request = PairingRequest{id, peer.name, address, code, false}] {
                emit pairingRequested(request);
            });
            // Blocks this thread until the user answers, the time runs out or the destructor
            // cancels. Only Match accepts; no answer counts as a refusal.
            answer = answers_.await(id, kPairingAnswerTime);
            return answer == PairingAnswers::Answer::Match;
        });
    postPairingEnded(id, pairingEnd(outcome.result, answer), name);
}

void TransferService::postPairingEnded(std::uint64_t id, PairingEnd end,
                                       const std::string& peerName)
{
    post([this, id, end, text = QString::fromStdString(printableText(peerName, 1000))] {
        emit pairingEnded(id, end == PairingEnd::Paired, text, end);
    });
}

OutgoingPairing::Hooks TransferService::outgoingHooks()
{
    OutgoingPairing::Hooks hooks;
    hooks.ask = [this](const PairingRequest& request) {
        post([this, request] { emit pairingRequested(request); });
    };
    hooks.ended = [this](const OutgoingPairingEnd& end) {
        postPairingEnded(end.id, end.end, end.peerName);
    };
    return hooks;
}

TransferService::PairingStart TransferService::startPairing(const std::string& host,
                                                            const std::string& port,
                                                            const std::string& name)
{
    if (!identity_)
        return PairingStart::NoIdentity;
    return outgoing_.start(host, port, name, identity_) ? PairingStart::Started
                                                        : PairingStart::Busy;
}

void TransferService::answerPairing(std::uint64_t id, bool codesMatch)
{
    answers_.answer(id, codesMatch);
}

void TransferService::allowPairing(std::chrono::steady_clock::duration duration)
{
    receiving_.receiver().allowPairing(duration);
}

SendQueueHooks TransferService::sendHooks(const ReceiverOptions& link)
{
    SendQueueHooks hooks;
    // The link needs both this side's identity and the list of paired peers; with either missing,
    // the link hooks stay unset.
    if (link.identity && link.pairedPeers) {
        hooks.identity = link.identity;
        routePairedDrops(hooks, link.pairedPeers);
        hooks.linkDrop = [this](TlsConnection& connection, const PairedPeer& peer,
                                const LinkDrop& drop, DropOutcome& outcome) {
            linkDrop(connection, peer, drop, outcome);
        };
    }
    // Read on the worker at the start of every drop.
    hooks.destination = [this] {
        const std::shared_ptr<const SettingsContent> settings = settings_.snapshot();
        Destination destination{.host = settings->settings.remoteHost,
                                .port = settings->settings.remotePort,
                                .localHost = {}};
        history_.dropStarting(destination);
        // Starts from an empty record, so that nothing of an earlier drop is counted into this
        // one.
        sendingDrop_ = {};
        sendingDrop_.destination = destination.host;
        sendingDrop_.port = destination.port;
        sendingDrop_.startedAt = std::chrono::system_clock::now();
        return destination;
    };
    hooks.progress = [this](const SendProgress& progress) {
        history_.sendProgress(progress);
        post([this, progress] { emit sendProgress(progress); });
    };
    hooks.fileSent = [this](const FileTransfer& file, std::size_t index, std::size_t) {
        history_.fileSent(file, index);
        sendingDrop_.names.push_back(file.name);
        // A plain send adds an empty entry here, to keep storedAs in step with names.
        sendingDrop_.storedAs.emplace_back();
        sendingDrop_.bytes += file.bytes;
    };
    hooks.finished = [this](const DropOutcome& outcome) {
        history_.dropFinished(outcome);
        // Takes the record and leaves an empty one behind. The posted functor gets its own copy,
        // because the worker may begin the next drop before the signal is delivered.
        SentDrop drop = std::exchange(sendingDrop_, {});
        // Must be worked out before drop is moved into the functor. A drop with two files sent and
        // one skipped gives dropFinished alone, as does one that sent no names.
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

// Sends all paths in one session and fills outcome as it goes. Outcomes arrive per file but are
// counted per path, since one path may report several times. With three paths, where the second
// reports one file stored and two not, skipped gets one entry and filesSent becomes 2.
void TransferService::linkDrop(TlsConnection& link, const PairedPeer& peer, const LinkDrop& drop,
                               DropOutcome& outcome)
{
    std::vector<bool> reached(drop.paths.size(), false);
    std::vector<bool> failed(drop.paths.size(), false);
    std::size_t index = 0;
    TlsChannel channel(link);
    LinkSenderSession session(
        channel,
        [&](const LinkSendOutcome& file) {
            // The last index is handed in along with the path, and the result is kept for the next
            // file and for stoppedAt.
            index = dropPathIndex(drop.paths, file.path, index);
            reached[index] = true;
            history_.linkFileDone(file, index);
            if (file.status == LinkSendOutcome::Status::Stored) {
                sendingDrop_.names.push_back(file.name);
                sendingDrop_.storedAs.push_back(otherStoredName(file));
                sendingDrop_.bytes += static_cast<long long>(file.bytes);
                return;
            }
            // Only the first failure of a path is listed; later ones would repeat the same index.
            if (!failed[index])
                outcome.skipped.push_back(
                    {file.path,
                     std::make_exception_ptr(SendError(SendError::Kind::NotStored, file.path,
                                                       peer.name, 0, FileTransfer{})),
                     index});
            failed[index] = true;
        },
        drop.progress, drop.cancel);
    const bool whole = session.send(drop.paths);
    // Counted before the check for a broken link, so that paths delivered up to then stay in
    // outcome even when this method throws.
    for (std::size_t i = 0; i < drop.paths.size(); ++i)
        if (reached[i] && !failed[i])
            ++outcome.filesSent;
    outcome.linkPeer = peer.name;
    outcome.linkFiles = session.outcomes();
    if (!whole) {
        // The link broke, or the user cut it off: the files after the one in flight were never
        // reached.
        outcome.stoppedAt = index;
        // Asked first, so that the user's own cancelling is not told as a network error. Otherwise
        // the channel's error is passed on, or ECONNRESET if it has none.
        if (drop.cancel && *drop.cancel)
            throw SendError(SendError::Kind::Cancelled, drop.paths[index], peer.name, ECANCELED,
                            FileTransfer{});
        // How far the file in flight came is not known here: what broke is said, not a count.
        throw SendError(SendError::Kind::NameSend, drop.paths[index], peer.name,
                        channel.error() != 0 ? channel.error() : ECONNRESET, FileTransfer{});
    }
}

ReceiveService::Listening TransferService::listen(const std::string& port)
{
    const ReceiveService::Listening outcome = receiving_.listen(port);
    // Emitted directly, not posted: the signal is out before listen returns. Every outcome but
    // Kept counts as a change.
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
    // Options are applied again whenever a receiving setting changes, so the signal is kept for a
    // real switch of the history.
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
    // The history makes the queueing call itself and gets its result. The callback moves paths
    // away, so they must not be read through the reference after it has run.
    history_.queueDrop(paths, [&] { return sending_.enqueue(std::move(paths), unsendable); });
}

void TransferService::cancelSend()
{
    sending_.cancel();
}

} // namespace vantrope
