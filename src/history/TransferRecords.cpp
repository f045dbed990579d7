/*
 * Turns the outcomes of transfers into history rows, purely in memory and with no state kept
 * between calls. The receiving functions fill a row from scratch, while the sending ones start
 * from sendBase() and overwrite what the outcome knows better. A field that a function leaves
 * alone keeps the default of HistoryEntry.
 */
#include "history/TransferRecords.h"

#include "history/FailureReasons.h"

namespace vantrope {

namespace {

using Direction = HistoryEntry::Direction;
using Result = HistoryEntry::Result;
using Kind = ReceiveProblem::Kind;

// A start equal to the clock's epoch counts as not recorded. The end then stands in for it, so a
// row ending at 12:00:05 also starts at 12:00:05 and shows no duration rather than one of decades.
HistoryEntry::Time startOr(std::chrono::system_clock::time_point startedAt,
                           HistoryEntry::Time endedAt)
{
    return startedAt == std::chrono::system_clock::time_point{} ? endedAt : startedAt;
}

// Fills only what is known before the outcome. Result, byte counts and reason are left to the
// caller.
HistoryEntry sendBase(const SendAttempt& attempt, HistoryEntry::Time endedAt)
{
    HistoryEntry entry;
    entry.startedAt = startOr(attempt.startedAt, endedAt);
    entry.endedAt = endedAt;
    entry.direction = Direction::Sent;
    entry.peerAddress = attempt.host;
    entry.peerPort = attempt.port;
    entry.name = bareName(attempt.path);
    entry.storedPath = attempt.path;
    return entry;
}

} // namespace

HistoryEntry receivedEntry(const ReceivedFile& file, HistoryEntry::Time endedAt)
{
    HistoryEntry entry;
    entry.startedAt = startOr(file.startedAt, endedAt);
    entry.endedAt = endedAt;
    entry.direction = Direction::Received;
    entry.peerAddress = file.peer;
    entry.peerPort = file.peerPort;
    entry.name = file.name;
    entry.storedPath = file.path;
    entry.bytesMoved = file.bytes;
    entry.result = Result::Complete;
    entry.sha256 = file.sha256;
    return entry;
}

std::optional<HistoryEntry> receiveProblemEntry(const ReceiveProblem& problem,
                                                const std::string& folder,
                                                HistoryEntry::Time endedAt)
{
    HistoryEntry entry;
    entry.startedAt = startOr(problem.startedAt, endedAt);
    entry.endedAt = endedAt;
    entry.direction = Direction::Received;
    entry.peerAddress = problem.peer;
    entry.peerPort = problem.peerPort;
    entry.name = problem.name;
    entry.bytesMoved = problem.bytes;
    entry.reason = receiveReason(problem);
    // The row starts with the reported byte count, and the cases below either keep it or zero it.
    // Each case that yields a row must set the result itself.
    switch (problem.kind) {
    case Kind::NameRefused:
        // The bytes are those of the content, which is counted when it is discarded.
        entry.bytesMoved = 0;
        entry.result = Result::Refused;
        break;
    case Kind::ContentDiscarded:
        entry.result = Result::Discarded;
        break;
    case Kind::Incomplete:
        // With nothing kept on disk there is no path to show, so the row is a plain failure.
        // Otherwise folder "/home/u/in" and keptAs "a.bin.part" give "/home/u/in/a.bin.part"; the
        // byte count stays in both cases.
        if (problem.keptAs.empty()) {
            entry.result = Result::Failed;
        } else {
            entry.result = Result::Incomplete;
            entry.storedPath = folder + "/" + problem.keptAs;
        }
        break;
    case Kind::NameBroken:
    case Kind::NameDropped:
        entry.bytesMoved = 0;
        entry.result = Result::Failed;
        break;
    case Kind::ConnectionRefused:
        entry.bytesMoved = 0;
        entry.result = Result::Refused;
        break;
    case Kind::LeftoverRemoved:
    case Kind::Unserved:
        return std::nullopt;
    }
    return entry;
}

HistoryEntry refusedSenderEntry(const std::string& address, HistoryEntry::Time at)
{
    HistoryEntry entry;
    // A refusal is a single moment, so both times are the same.
    entry.startedAt = at;
    entry.endedAt = at;
    entry.direction = Direction::Received;
    entry.peerAddress = address;
    entry.result = Result::Refused;
    entry.reason.code = HistoryReason::Code::SenderRefused;
    return entry;
}

HistoryEntry sentEntry(const SendAttempt& attempt, const FileTransfer& file,
                       HistoryEntry::Time endedAt)
{
    // The stored path stays that of the attempt; only the name is replaced by the one the transfer
    // reports.
    HistoryEntry entry = sendBase(attempt, endedAt);
    entry.name = file.name;
    entry.bytesExpected = file.size;
    entry.bytesMoved = file.bytes;
    entry.result = Result::Complete;
    entry.sha256 = file.sha256;
    return entry;
}

HistoryEntry linkSentEntry(const SendAttempt& attempt, const LinkSendOutcome& outcome,
                           HistoryEntry::Time endedAt)
{
    HistoryEntry entry = sendBase(attempt, endedAt);
    entry.name = outcome.name;
    entry.storedPath = outcome.path;
    // Set whatever the answer was: for a refused file of 4096 bytes the row expects 4096, while
    // bytesMoved is not touched.
    entry.bytesExpected = static_cast<std::int64_t>(outcome.bytes);
    using Status = LinkSendOutcome::Status;
    // This branch does not assign a result, so a stored file's row relies on the initial value in
    // HistoryEntry.
    if (outcome.status == Status::Stored) {
        entry.bytesMoved = static_cast<std::int64_t>(outcome.bytes);
        entry.storedName = outcome.storedAs;
        entry.sha256 = outcome.sha256;
        return entry;
    }
    // Any status besides Stored and Refused ends up as Failed, including one added later.
    entry.result = outcome.status == Status::Refused ? Result::Refused : Result::Failed;
    // The receiver's own words: it told them in English.
    entry.reason = {HistoryReason::Code::Other, 0, 0, outcome.reason};
    return entry;
}

HistoryEntry sendFailureEntry(const SendAttempt& attempt, const std::exception_ptr& error,
                              HistoryEntry::Time endedAt)
{
    HistoryEntry entry = sendBase(attempt, endedAt);
    // Runs before the null check, so sendReason() must accept a null error, and a file cancelled
    // before its start gets its reason here too.
    entry.reason = sendReason(error);
    // The fallback for everything not singled out below: other kinds of SendError and exceptions
    // of other types.
    entry.result = Result::Failed;
    if (!error) {
        entry.result = Result::Cancelled;
        return entry;
    }
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. Both handlers end here,
        // so the error does not reach the caller. A SendError also carries progress: stopped after
        // 1000 of 4000 bytes, the row shows 1000 moved and 4000 expected.
        std::rethrow_exception(error);
    } catch (const SendError& e) {
        entry.bytesExpected = e.transfer().size;
        entry.bytesMoved = e.transfer().bytes;
        if (e.kind() == SendError::Kind::Cancelled)
            entry.result = Result::Cancelled;
        else if (e.kind() == SendError::Kind::NameRefused)
            entry.result = Result::Refused;
    } catch (...) {
        // The file could not be opened, or its name cannot go on the wire: nothing went out.
    }
    return entry;
}

} // namespace vantrope
