/*
 * Runs one outgoing pairing at a time on a worker thread. start() launches run(), which connects,
 * holds the pairing session and turns its result or exception into an OutgoingPairingEnd; the
 * worker then hands that to hooks_.ended unless the pairing was cancelled. The user's answer
 * crosses threads through answers_: the worker opens an id, passes it to hooks_.ask and blocks in
 * await() for up to answerTime_. Once stop() has set cancel_ it is never cleared, so a stopped
 * object cannot be started again.
 */
#include "config/OutgoingPairing.h"

#include "config/PairingPins.h"
#include "transfer/PairingConnect.h"

#include <optional>
#include <utility>

namespace vantrope {

namespace {

PairingEnd endOf(PairingConnectError::Kind kind)
{
    switch (kind) {
    case PairingConnectError::Kind::CannotConnect:
        return PairingEnd::CannotConnect;
    case PairingConnectError::Kind::TimedOut:
        return PairingEnd::TimedOut;
    case PairingConnectError::Kind::NotTakingRequests:
        return PairingEnd::NotTakingRequests;
    case PairingConnectError::Kind::Cancelled:
        return PairingEnd::Cancelled;
    default:
        return PairingEnd::Broken;
    }
}

} // namespace

OutgoingPairing::OutgoingPairing(PairingAnswers& answers, Hooks hooks,
                                 std::chrono::milliseconds answerTime)
    : answers_(answers), hooks_(std::move(hooks)), answerTime_(answerTime)
{}

OutgoingPairing::~OutgoingPairing()
{
    stop();
}

bool OutgoingPairing::start(const std::string& host, const std::string& port,
                            const std::string& name, std::shared_ptr<const TlsIdentity> identity)
{
    // The exchange stands last, so that a start refused after stop() or for want of an identity
    // does not mark a pairing as running.
    if (cancel_ || !identity || running_.exchange(true))
        return false;
    // The last pairing's thread has told its end already; only its return is left.
    if (worker_.joinable())
        worker_.join();
    // The strings are captured by value, since the caller's may be gone before the thread ends.
    worker_ = std::thread([this, host, port, name, identity = std::move(identity)] {
        OutgoingPairingEnd end = run(host, port, name, *identity);
        // Free before it is told, so that the user may start the next one at once.
        running_ = false;
        if (end.end != PairingEnd::Cancelled)
            hooks_.ended(end);
    });
    return true;
}

void OutgoingPairing::stop()
{
    cancel_ = true;
    // Not joinable before the first start. Neither hook may call stop(), since both run on the
    // worker, which would then join itself.
    if (worker_.joinable())
        worker_.join();
}

OutgoingPairingEnd OutgoingPairing::run(const std::string& host, const std::string& port,
                                        const std::string& name, const TlsIdentity& identity)
{
    OutgoingPairingEnd end;
    end.peerName = name;
    try {
        TlsConnection connection = connectForPairing(host, port, identity, &cancel_);
        std::optional<PairingAnswers::Answer> answer;
        const PairingSessionResult outcome = requestPairing(
            connection, identity,
            [&](const std::string& code, const PairingPeer& peer, const std::string& address) {
                // The id is opened before the user is asked, so that an answer given from within
                // the hook already has its request.
                end.id = answers_.open();
                end.peerName = peerNameOr(peer, address);
                hooks_.ask({end.id, peer.name, address, code, true});
                answer = answers_.await(end.id, answerTime_);
                return answer == PairingAnswers::Answer::Match;
            });
        if (!outcome.peer.name.empty())
            end.peerName = outcome.peer.name;
        // A stop() outranks whatever the session returned. answer is still empty where the session
        // ended before its code was asked about.
        end.end = cancel_ ? PairingEnd::Cancelled : pairingEnd(outcome.result, answer);
        end.detail = outcome.result.failure;
    } catch (const PairingConnectError& error) {
        end.end = endOf(error.kind());
        end.detail = error.what();
    } catch (const std::exception& error) {
        // The pin could not be kept, or the connection failed past its start.
        end.end = PairingEnd::Broken;
        end.detail = error.what();
    }
    return end;
}

} // namespace vantrope
