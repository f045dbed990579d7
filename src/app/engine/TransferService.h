#pragma once

#include "app/history/TransferHistory.h"
#include "config/Options.h"
#include "config/OutgoingPairing.h"
#include "platform/AllowList.h"
#include "transfer/PairingAnswers.h"
#include "transfer/ReceiveService.h"
#include "transfer/SendQueue.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

// A drop that went out whole: every file of it reached the destination.
struct SentDrop
{
    // The destination's host, as the settings name it.
    std::string destination;
    // Bare names as they went out, in drop order; a folder is its archive.
    std::vector<std::string> names;
    long long bytes = 0;
    std::chrono::system_clock::time_point startedAt{};
    // Per name: what the receiver stored it as where that differs, else empty.
    std::vector<std::string> storedAs;
    std::string port;
    // The name the user knows the destination by (a saved or found peer), filled in by the
    // program; empty for a destination known only by its host.
    std::string peerName;
};

class SettingsModel;

// The program's engine: receiving into the save folder and sending drops to the peer, both as
// the settings stand when a name arrives or a drop starts (their snapshot: the threads read no
// file). Made once in main() and handed to the windows. The
// receiver's and the send queue's threads report here, and this is the one place where their
// reports cross to the GUI thread: every signal is emitted on the thread this object lives on.
class TransferService : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    explicit TransferService(const SettingsModel& settings, ReceiverOptions receiverOptions = {},
                             SenderOptions senderOptions = {}, QObject* parent = nullptr);
    // Stops receiving, ending the content threads, then cancels the sending and joins its worker.
    ~TransferService() override;

    // Listens on the port, as ReceiveService::listen; emits listeningChanged.
    ReceiveService::Listening listen(const std::string& port);
    const ReceiveService& receiving() const { return receiving_; }
    // This side's identity on the link; null without one.
    const std::shared_ptr<const TlsIdentity>& identity() const { return identity_; }

    // The receiving rules of the options: a name that exists, the disk reserve. They count from
    // the next connection on; the receiver's threads go on meanwhile. And whether the transfers
    // are recorded in the history.
    void applyOptions(const Options& options);
    // Who may send, from the next connection on.
    void setAllowList(const AllowList& allowList);

    bool historyEnabled() const { return history_.enabled(); }
    // Waits until every transfer recorded so far is in the history.
    void flushHistory() { history_.flush(); }

    // Queues the files of one drop behind any drop still being sent.
    void send(std::vector<std::string> paths, Unsendable unsendable = Unsendable::Refuse);
    // Cuts off the file in flight and drops what waits.
    void cancelSend();
    bool sending() const { return sending_.busy(); }

    // Takes pairing requests for this long from now on, each answered through pairingRequested.
    void allowPairing(std::chrono::steady_clock::duration duration);
    // How long a pairing request waits for the user's answer; then it is declined.
    static constexpr std::chrono::seconds kPairingAnswerTime = kPairingConfirmTime;
    // The user's answer to a request: whether the codes match.
    void answerPairing(std::uint64_t id, bool codesMatch);
    enum class PairingStart { Started, Busy, NoIdentity };
    // Asks the receiver at host:port to pair, on a worker thread: the code is asked about
    // through pairingRequested, the end told through pairingEnded. name: what the user calls
    // the peer. One pairing this side asked for at a time.
    PairingStart startPairing(const std::string& host, const std::string& port,
                              const std::string& name);

signals:
    // completedAt is when the receiver finished the file, not when the signal arrived.
    void fileReceived(const vantrope::ReceivedFile& file,
                      std::chrono::steady_clock::time_point completedAt);
    void receiveProblem(const vantrope::ReceiveProblem& problem);
    void sendProgress(const vantrope::SendProgress& progress);
    void dropFinished(const vantrope::DropOutcome& outcome);
    // After dropFinished, for a drop that went out whole.
    void dropSent(const vantrope::SentDrop& drop);
    void listeningChanged();
    // A connection from outside the allow list was reset; at most once a minute per address.
    void senderRefused(const QString& address);
    // Transfers are in the history, for a view of it to fetch.
    void historyWritten();
    // The history cannot be kept; reason in English. The transfers go on.
    void historyUnusable(const QString& reason);
    // History was turned on or off by the options.
    void historyEnabledChanged();
    // A peer asks to pair; answerPairing answers it. The request waits on its own thread.
    void pairingRequested(const vantrope::PairingRequest& request);
    // The request ended, whichever side asked: paired (the pin is kept) or not, end says how;
    // peerName as the pin names it. id is 0 for a pairing that ended before its code was known.
    void pairingEnded(std::uint64_t id, bool paired, const QString& peerName,
                      vantrope::PairingEnd end);

private:
    TransferHistoryHooks historyHooks();
    ReceiverHooks receiverHooks(const std::shared_ptr<const TlsIdentity>& identity);
    // One pairing request, on its TLS thread.
    void pairingRequest(TlsConnection& connection, const TlsIdentity& identity);
    OutgoingPairing::Hooks outgoingHooks();
    // Tells the end of a pairing on this object's thread.
    void postPairingEnded(std::uint64_t id, PairingEnd end, const std::string& peerName);
    SendQueueHooks sendHooks(const ReceiverOptions& link);
    // Sends a drop over the link to a paired peer (the send queue's worker).
    void linkDrop(TlsConnection& link, const PairedPeer& peer, const LinkDrop& drop,
                  DropOutcome& outcome);
    // Runs emitSignal on this object's thread once it is back in its event loop.
    template <typename Emit> void post(Emit emitSignal);

    const SettingsModel& settings_;
    const std::shared_ptr<const TlsIdentity> identity_;
    // The pairings of both roles that wait for the user's answer, then the one this side
    // asked for, whose worker waits on them.
    PairingAnswers answers_;
    OutgoingPairing outgoing_{answers_, outgoingHooks()};
    // First: the transfers' threads record into it until they end.
    TransferHistory history_;
    ReceiveService receiving_;
    // The drop the send queue's worker is sending; touched on that thread only. Before the
    // queue, so that it outlives the worker.
    SentDrop sendingDrop_;
    SendQueue sending_;
};

} // namespace vantrope
