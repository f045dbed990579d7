/*
 * Receives files that come as two connections from one address: the first carries the name, the
 * second the content. Between the two, the state lives in the peer's session, which serviceFor()
 * checks out and exactly one of opened(), linesRead() or serve() must check in again. The name
 * phase decides whether the next connection is stored or thrown away, and the content phase
 * publishes the file or keeps a partial one. TLS connections leave this path in opened() and go to
 * tls_. Failures end up in report(), and the way a plaintext connection is closed tells the sender
 * the outcome.
 */
#include "transfer/Receiver.h"

#include "platform/Cp932.h"
#include "platform/LineRequest.h"
#include "platform/Sha256.h"
#include "platform/SocketSplicer.h"
#include "platform/SystemError.h"
#include "transfer/NameRules.h"
#include "transfer/PrintableText.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace vantrope {

namespace {

using Kind = ReceiveProblem::Kind;
using Reason = ReceiveProblem::Reason;

// Removes one occurrence only; namePhase() relies on later ones staying in the text.
void eraseFirst(std::string& text, char c)
{
    if (auto at = text.find(c); at != std::string::npos)
        text.erase(at, 1);
}

int wholeSeconds(std::chrono::milliseconds duration)
{
    // Rounds up, so a limit of 1500 ms is told as 2 s and one of 1 ms never as 0 s.
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(duration).count());
}

// The wall-clock time of an accept; now for a connection that carries no accept time.
std::chrono::system_clock::time_point wallClockTime(ConnectionHandler::Clock::time_point at)
{
    // The two clocks have no common origin, so the age on the accept clock is subtracted from the
    // wall clock: a connection accepted 3 s ago gives the present time less 3 s.
    const auto now = std::chrono::system_clock::now();
    if (at == ConnectionHandler::Clock::time_point{})
        return now;
    return now - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                     ConnectionHandler::Clock::now() - at);
}

// The same number is bytes or inodes depending on the shortage. Call it only with a real shortage:
// whatever is not Space is written as an inode shortage.
void setShortage(ReceiveProblem& problem, DiskReserve::Shortage shortage, std::uint64_t reserve)
{
    if (shortage == DiskReserve::Shortage::Space) {
        problem.reason = Reason::BelowReserve;
        problem.reserveBytes = reserve;
    } else {
        problem.reason = Reason::BelowInodeReserve;
        problem.reserveInodes = reserve;
    }
}

} // namespace

// Received files land in the folder and nowhere else: a relative or empty setting would put
// them wherever the program happens to run.
bool usableSaveFolder(const std::string& folder)
{
    std::error_code error;
    // The error_code overload makes a folder that cannot be examined simply unusable instead of
    // throwing.
    return !folder.empty() && folder.front() == '/' && std::filesystem::is_directory(folder, error);
}

std::string describeRefusedSender(const std::string& address)
{
    return "refused connection from " + printableText(address) + ": not an allowed sender";
}

// The ledger, the sessions and the TLS part get callbacks that hold this object's address, so it
// must stay where it is for as long as they live. A linkSession hook replaces the built-in
// serveLink().
Receiver::Receiver(ReceiverHooks hooks, ReceiverOptions options)
    : hooks_(std::move(hooks)), options_(options),
      allowFrom_(std::make_shared<const AllowList>(options_.allowFrom)),
      collision_(options_.collision), reserve_(options_.reserveMiB, options_.measureSpace),
      plainFromPaired_(options_.plainFromPaired), requirePairing_(options_.requirePairing),
      pairing_(options_.clock), ledger_([this](const ReceiveProblem& problem) { report(problem); }),
      sessions_(options_.pendingName, [this](const ReceiveProblem& problem) { report(problem); }),
      linkParts_(options_.linkPartsFolder),
      tls_({.identity = options_.identity,
            .pairedPeers = options_.pairedPeers,
            .linkSession = hooks_.linkSession
                               ? hooks_.linkSession
                               : [this](TlsConnection& connection,
                                        const PairedPeer& peer) { serveLink(connection, peer); },
            .pairingSession = hooks_.pairingSession,
            .report = [this](const ReceiveProblem& problem) { report(problem); },
            .pairing = &pairing_,
            .maxUnauthenticated = options_.maxUnauthenticatedTls,
            .handshakeTime = options_.tlsHandshakeTime})
{
    // With an empty buffer a read could bring no bytes, and a count of 0 is what copyContent()
    // takes for the peer's clean close.
    options_.bufferSize = std::max<std::size_t>(options_.bufferSize, 1);
}

Receiver::~Receiver() = default;

bool Receiver::awaitingContent(const PeerAddress& address) const
{
    return sessions_.awaitingContent(address);
}

void Receiver::setAllowList(AllowList allowFrom)
{
    // The new list is built before the lock is taken. A check under way in admits() holds its own
    // reference and finishes with the old list.
    auto list = std::make_shared<const AllowList>(std::move(allowFrom));
    std::lock_guard lock(rulesMutex_);
    allowFrom_ = std::move(list);
}

void Receiver::setCollision(Collision collision)
{
    // contentPhase() reads this only when it publishes, so a change also applies to a file whose
    // content is still coming in.
    collision_ = collision;
}

void Receiver::setReserveMiB(std::optional<std::uint64_t> reserveMiB)
{
    reserve_.setReserveMiB(reserveMiB);
}

void Receiver::setPlainFromPaired(bool allowed)
{
    plainFromPaired_ = allowed;
}

void Receiver::setRequirePairing(bool required)
{
    // Takes precedence over plainFromPaired_: plaintextRefusal() tests it first.
    requirePairing_ = required;
}

void Receiver::allowPairing(std::chrono::steady_clock::duration duration)
{
    pairing_.allow(duration);
}

void Receiver::stopPairing()
{
    pairing_.stop();
}

bool Receiver::pairingAllowed() const
{
    return pairing_.allowed();
}

void Receiver::closeTlsConnections()
{
    tls_.stop();
}

bool Receiver::admits(const PeerAddress& address)
{
    std::shared_ptr<const AllowList> list;
    {
        // Only the pointer is copied under the lock; the search through the list runs without it.
        std::lock_guard lock(rulesMutex_);
        list = allowFrom_;
    }
    if (list->admits(address))
        return true;
    const auto now = options_.clock ? options_.clock() : std::chrono::steady_clock::now();
    // The sender is turned away in any case; refusals_ only decides whether this time is reported.
    // Without a hook it is not asked at all.
    if (hooks_.senderRefused && refusals_.due(address, now))
        hooks_.senderRefused(address.text());
    return false;
}

void Receiver::accepted(const PeerAddress& address)
{
    sessions_.accepted(address);
}

// Waits in checkOut() while another connection of the same peer is served, and leaves the session
// checked out for the calls that follow. The opening is also sniffed without an identity when
// pairing rules may refuse plaintext, since opened() decides that.
ConnectionHandler::Service Receiver::serviceFor(const PeerAddress& address,
                                                Clock::time_point acceptedAt)
{
    const PeerSession& session = sessions_.checkOut(address, acceptedAt);
    // A pending content, wanted or refused, asks for no line reading: its bytes are left for
    // serve().
    if (session.expect != PeerSession::Expect::Name)
        return {};
    // Only a connection that may be a name is looked at: a content is never taken for anything
    // else, whatever its bytes.
    return {.readsLines = true,
            .maxLineBytes = options_.maxNameBytes,
            .lineTime = options_.nameTime,
            .sniffsTls = options_.identity || options_.pairedPeers || requirePairing_};
}

ConnectionHandler::AfterOpening Receiver::opened(UniqueFd& socket, const PeerAddress& address,
                                                 Clock::time_point acceptedAt, Opening opening)
{
    (void)acceptedAt;
    // Neither a TLS connection nor a refused one is a name: the peer's session stays as it was.
    if (opening == Opening::Tls && options_.identity) {
        // Checked in before the hand-over, so a long TLS connection does not hold up the peer's
        // other connections. The socket is moved away in the next step and must not be used here
        // afterwards.
        sessions_.checkIn(address);
        tls_.start(std::move(socket), address);
        return AfterOpening::TakenOver;
    }
    // A TLS opening without an identity of our own also gets here and is judged by the plaintext
    // rules.
    const std::optional<ReceiveProblem> refusal = plaintextRefusal(address);
    // The session stays checked out on this path, because linesRead() still needs it.
    if (!refusal)
        return AfterOpening::ReadLines;
    sessions_.checkIn(address);
    const auto now = options_.clock ? options_.clock() : std::chrono::steady_clock::now();
    // Limits the reports only; the connection is refused whether or not one is made.
    if (plainRefusals_.due(address, now))
        report(*refusal);
    return AfterOpening::Refused;
}

std::optional<ReceiveProblem> Receiver::plaintextRefusal(const PeerAddress& address) const
{
    // Starts as the refusal for required pairing; the address match below changes the reason and
    // adds the peer's name.
    ReceiveProblem problem{
        .kind = Kind::ConnectionRefused, .reason = Reason::PairedOnly, .peer = address.text()};
    if (requirePairing_)
        return problem;
    // Without a source of paired peers there is no address to compare with, so plaintext passes.
    // The same holds below for a null list.
    if (plainFromPaired_ || !options_.pairedPeers)
        return std::nullopt;
    const PairedPeerList peers = options_.pairedPeers();
    if (!peers)
        return std::nullopt;
    for (const PairedPeer& peer : *peers) {
        // Compares the address texts exactly. A peer with no known address is skipped and cannot
        // cause a refusal.
        if (!peer.address.empty() && peer.address == problem.peer) {
            problem.reason = Reason::PlainFromPairedAddress;
            problem.detail = peer.name;
            return problem;
        }
    }
    return std::nullopt;
}

void Receiver::linesRead(AcceptedConnection& connection, const LineRequest& request)
{
    // Asked once per name, so the folder check, the temporary file and the claim all use the same
    // folder even if the setting changes meanwhile.
    const std::string folder = hooks_.saveFolder ? hooks_.saveFolder() : std::string();
    PeerSession& session = sessions_.checkedOut(connection.remoteAddress());
    try {
        namePhase(connection, request, session, folder);
    } catch (...) {
        // Out of memory or threads: the name is lost, and the peer starts over.
        session.reset();
    }
    // Reached after a failure in the name phase too: a session left checked out would keep the
    // peer's next connection waiting.
    sessions_.checkIn(connection.remoteAddress());
}

void Receiver::serve(AcceptedConnection& connection)
{
    // The reference is this connection's alone only until checkIn() below.
    PeerSession& session = sessions_.checkedOut(connection.remoteAddress());
    try {
        switch (session.expect) {
        case PeerSession::Expect::Name:
            // serviceFor() had the server read the name line: linesRead() takes it.
            break;
        case PeerSession::Expect::Content:
            contentPhase(connection, session);
            break;
        case PeerSession::Expect::DiscardContent:
            discardPhase(connection, session);
            break;
        }
    } catch (...) {
        // Out of memory or threads: the connection is lost, and the peer starts over.
        session.reset();
    }
    sessions_.checkIn(connection.remoteAddress());
}

void Receiver::closedUnserved(const PeerAddress& address, int count)
{
    // Takes the connections off the peer's queue before the report, since a waiting connection
    // keeps a pending name from expiring.
    sessions_.unserved(address, count);
    report({.kind = Kind::Unserved,
            .reason = Reason::Stopped,
            .peer = address.text(),
            .connections = count});
}

// Runs on whichever thread met the problem, including the one that expires names. Without a hook
// the problem is dropped.
void Receiver::report(const ReceiveProblem& problem) const
{
    if (hooks_.problem)
        hooks_.problem(problem);
}

// The limit is used only for the text, so the caller must pass the timeout that was in force for
// the failed read.
void Receiver::setReadFailure(const AcceptedConnection& client, ReceiveProblem& problem,
                              std::chrono::milliseconds limit) const
{
    switch (client.lastFailure()) {
    case AcceptedConnection::Failure::TimedOut:
        problem.reason = Reason::TimedOut;
        problem.seconds = wholeSeconds(limit);
        break;
    case AcceptedConnection::Failure::Stopped:
        problem.reason = Reason::Stopped;
        break;
    case AcceptedConnection::Failure::None:
    case AcceptedConnection::Failure::SystemError:
        problem.reason = Reason::ConnectionLost;
        problem.detail = systemErrorText(client.error());
        problem.error = client.error();
        break;
    }
}

// Leaves the session in one of three states: unchanged when the read failed or brought nothing,
// DiscardContent for a refused name, Content with an open file for an accepted one.
void Receiver::namePhase(AcceptedConnection& client, const LineRequest& request,
                         PeerSession& session, const std::string& folder)
{
    ReceiveProblem problem{.kind = Kind::NameRefused,
                           .reason = Reason::NotBareName,
                           .peer = client.remoteHost(),
                           .peerPort = client.remotePort()};
    if (request.end() == LineRequest::End::Failed) {
        // Whatever came before the break is no name, and nothing pends.
        problem.kind = Kind::NameBroken;
        setReadFailure(client, problem, options_.nameTime);
        // The limit here covers the whole name line, not a silence, so the timeout gets its own
        // reason.
        if (problem.reason == Reason::TimedOut)
            problem.reason = Reason::NameTooSlow;
        // A sender still there learns from the reset that its name was not taken.
        client.resetOnClose();
        report(problem);
        return;
    }
    // A connection that brought nothing (a port check) changes nothing.
    if (request.bytes() == 0)
        return;
    const bool tooLong = request.end() == LineRequest::End::TooLong;

    std::string text;
    // Puts the line ends back so that surplus ones can be found: the single line "a.txt" becomes
    // "a.txt\r\n" and is stripped to "a.txt", while the lines "a" and "b" leave "ab\r\n" after one
    // of each character is removed.
    for (const std::string& line : request.lines())
        text += line + "\r\n";
    // The terminator of a single line goes; what is left of any other line end stays in the
    // name and gets it refused. The save folder's path is not searched: it may hold line ends.
    eraseFirst(text, '\n');
    eraseFirst(text, '\r');
    const std::optional<std::string> name = acceptedFileName(text);
    // A refused name is reported in UTF-8 where it converts from code page 932, otherwise as the
    // bytes that came.
    problem.name = name ? *name : cp932ToUtf8(text).value_or(text);

    // A refused name still pends: its content connection must not be taken for a name.
    session.expect = PeerSession::Expect::DiscardContent;
    session.name = problem.name;
    session.deadline = Clock::now() + options_.pendingName;
    if (tooLong) {
        // Likely a content taken for a name: its sender must not see the clean close that
        // tells it the file was stored.
        client.resetOnClose();
        problem.reason = Reason::NameTooLong;
        return report(problem);
    }
    if (!usableSaveFolder(folder)) {
        problem.reason = Reason::SaveFolderUnusable;
        problem.detail = folder;
        return report(problem);
    }
    if (!name)
        return report(problem);
    // Tested before a temporary file is made, so a name that the folder cannot take does not cost
    // one.
    if (const int error = IncomingFile::checkName(folder, *name)) {
        problem.reason = Reason::CannotCreate;
        problem.detail = systemErrorText(error);
        problem.error = error;
        return report(problem);
    }
    try {
        session.file = std::make_unique<IncomingFile>(folder);
    } catch (const std::system_error& e) {
        problem.reason = Reason::CannotCreate;
        problem.detail = systemErrorText(e.code().value());
        problem.error = e.code().value();
        return report(problem);
    }
    // Measured with this file's inode taken.
    std::uint64_t reserve = 0;
    if (const DiskReserve::Shortage shortage = reserve_.below(session.file->fd(), reserve);
        shortage != DiskReserve::Shortage::None) {
        // The file is let go at once, because the content that follows will be discarded and must
        // not hold space or an inode.
        session.file.reset();
        setShortage(problem, shortage, reserve);
        return report(problem);
    }
    // The file is open by now, which contentPhase() relies on. Should the claim throw, linesRead()
    // resets the session and the name is forgotten.
    session.expect = PeerSession::Expect::Content;
    session.folder = folder;
    session.claim = ledger_.claim(folder, *name, client.remoteAddress());
}

void Receiver::contentPhase(AcceptedConnection& client, PeerSession& session)
{
    // Never null here: namePhase() sets Content only after it has opened the file. The reference
    // ends with session.reset().
    IncomingFile& file = *session.file;
    // Prepared as a failure from the start; the paths below only refine the reason, and a complete
    // file uses just the peer and the start time.
    ReceiveProblem problem{.kind = Kind::Incomplete,
                           .reason = Reason::ConnectionLost,
                           .peer = client.remoteHost(),
                           .peerPort = client.remotePort(),
                           .name = session.name,
                           .startedAt = wallClockTime(client.acceptedAt())};
    client.setTimeout(options_.contentIdle);
    std::optional<Sha256> hash;
    if (options_.sha256)
        hash.emplace();
    int error = 0;
    DiskReserve::Budget budget(reserve_, file.fd());
    const ContentEnd end = moveContent(client, file, hash ? &*hash : nullptr, budget, error);
    // Only the peer's clean close counts as the end of a file, since the protocol read here
    // carries no length to check against.
    bool complete = end == ContentEnd::Closed;
    if (end == ContentEnd::ReserveReached) {
        problem.reason = Reason::ReserveReached;
        problem.reserveBytes = budget.reserveBytes();
    }
    if (end == ContentEnd::ReadFailed)
        setReadFailure(client, problem, options_.contentIdle);
    if (end == ContentEnd::WriteFailed) {
        problem.reason = Reason::WriteFailed;
        problem.detail = systemErrorText(error);
        problem.error = error;
    }

    std::string stored;
    if (complete) {
        int publishError = 0;
        // Gives the name the file was stored under, which is what the hook is told; an empty one
        // means failure, with the error set.
        stored = session.claim.publish(file, publishError, collision_ == Collision::Keep);
        if (stored.empty()) {
            problem.reason = Reason::CannotStore;
            problem.detail = systemErrorText(publishError);
            problem.error = publishError;
            complete = false;
        }
    }
    if (complete) {
        // Copied, and the file's size read, before reset() clears the folder and destroys the
        // file. The session is reset before the hook runs, so a hook that throws leaves no content
        // pending.
        const std::string folder = session.folder;
        const ReceivedFile received{stored,           folder + "/" + stored,
                                    file.size(),      hash ? hash->hexDigest() : std::string(),
                                    problem.peer,     problem.peerPort,
                                    problem.startedAt};
        session.reset();
        if (hooks_.fileReceived)
            hooks_.fileReceived(received);
        // Returns without resetOnClose(): the clean close is the sender's sign that the file was
        // stored.
        return;
    }

    // A sender that has sent everything learns from the reset that the file is not stored.
    client.resetOnClose();
    // The size and the partial file's name must be taken before reset(), which drops both the file
    // and the claim.
    problem.bytes = file.size();
    problem.keptAs = session.claim.keepPart(file);
    session.reset();
    report(problem);
}

Receiver::ContentEnd Receiver::moveContent(AcceptedConnection& client, IncomingFile& file,
                                           Sha256* hash, DiskReserve::Budget& budget, int& error)
{
    // Stays empty without a hash, so the splicer is given no one to show the bytes to.
    SocketSplicer::Reader reader;
    if (hash)
        reader = [hash](const char* bytes, std::size_t size) { hash->update(bytes, size); };
    SocketSplicer splicer(std::move(reader));
    // Falls back to plain reads and writes with the same budget, hash and results, so
    // contentPhase() need not know which way was taken.
    if (!splicer.valid())
        return copyContent(client, file, hash, budget, error);
    switch (splicer.move(client, file, error, &budget)) {
    case SocketSplicer::End::Closed:
        return ContentEnd::Closed;
    case SocketSplicer::End::ReadFailed:
        return ContentEnd::ReadFailed;
    case SocketSplicer::End::ReserveReached:
        return ContentEnd::ReserveReached;
    // Leaves the switch for the return after it, which also gives the method a result for any
    // other value.
    case SocketSplicer::End::WriteFailed:
        break;
    }
    return ContentEnd::WriteFailed;
}

Receiver::ContentEnd Receiver::copyContent(AcceptedConnection& client, IncomingFile& file,
                                           Sha256* hash, DiskReserve::Budget& budget, int& error)
{
    std::vector<char> buffer(options_.bufferSize);
    for (;;) {
        const int count = client.read(buffer.data(), static_cast<int>(buffer.size()));
        if (count == 0)
            return ContentEnd::Closed;
        if (count < 0)
            return ContentEnd::ReadFailed;
        for (auto at = buffer.data(), end = at + count; at < end;) {
            // The budget may grant less than was read. If 64 KiB came and it grants 40 KiB, these
            // are written and it is asked again for the other 24 KiB; a grant of 0 then stops the
            // copy with the 40 KiB in the file.
            const std::size_t step = budget.available(static_cast<std::size_t>(end - at));
            if (step == 0)
                return ContentEnd::ReserveReached;
            if (!file.write(at, step, error))
                return ContentEnd::WriteFailed;
            // Charged and hashed only after the write succeeded, so the budget and the digest do
            // not count bytes of a failed step.
            budget.spent(step);
            if (hash)
                hash->update(at, step);
            at += step;
        }
    }
}

// Reads the refused content to its end so that it is not mistaken for a name, and counts it for
// the report.
void Receiver::discardPhase(AcceptedConnection& client, PeerSession& session)
{
    ReceiveProblem problem{.kind = Kind::ContentDiscarded,
                           .reason = Reason::RefusedName,
                           .peer = client.remoteHost(),
                           .peerPort = client.remotePort(),
                           .name = session.name,
                           .startedAt = wallClockTime(client.acceptedAt())};
    // Done after the name was copied into the problem. The session is still checked out, so the
    // peer's next connection waits for this one and is then read as a name.
    session.reset();
    client.setTimeout(options_.contentIdle);
    std::vector<char> buffer(options_.bufferSize);
    int count;
    // A failed read or a timeout ends the loop like a close does: the reason stays RefusedName,
    // and the count covers what came until then.
    while ((count = client.read(buffer.data(), static_cast<int>(buffer.size()))) > 0)
        problem.bytes += count;
    // Without the reset the sender would see a clean close and take its file for stored.
    client.resetOnClose();
    report(problem);
}

} // namespace vantrope
