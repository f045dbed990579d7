/*
 * Translates failures into the plain values a history entry stores, and back again.
 * receiveReason() and sendReason() reduce a receive problem or a send exception to a code with an
 * error number, a text or a number; receiveProblemOf() and sendFailureOf() rebuild the problem or
 * exception from a stored entry. Both directions use the same tables, so a pair added to one of
 * them works both ways. What a reason's text and number mean depends on its code, and the two
 * directions must agree on that.
 */
#include "history/FailureReasons.h"

#include "platform/Exceptions.h"
#include "platform/SystemError.h"
#include "transfer/Sender.h"

#include <array>
#include <utility>

namespace vantrope {

namespace {

using Code = HistoryReason::Code;
using Reason = ReceiveProblem::Reason;
using Kind = SendError::Kind;
using Number = InvalidNumberError::Problem;
using NameProblem = NameNotRepresentableError::Problem;

// The size is written out and must match the rows: one too few does not compile, and one too many
// leaves a zero-filled pair at the end that a lookup could match. Each code stands in one row,
// which keeps the way back unambiguous.
constexpr std::array<std::pair<Reason, Code>, 23> kReceiveCodes{{
    {Reason::TimedOut, Code::TimedOut},
    {Reason::NameTooSlow, Code::NameTooSlow},
    {Reason::ConnectionLost, Code::ConnectionLost},
    {Reason::Stopped, Code::ReceiverStopped},
    {Reason::WriteFailed, Code::WriteFailed},
    {Reason::CannotStore, Code::CannotStore},
    {Reason::NotBareName, Code::NotBareName},
    {Reason::NameTooLong, Code::NameTooLong},
    {Reason::CannotCreate, Code::CannotCreate},
    {Reason::SaveFolderUnusable, Code::SaveFolderUnusable},
    {Reason::NoContent, Code::NoContent},
    {Reason::RefusedName, Code::RefusedNameContent},
    {Reason::LeftBehind, Code::LeftBehind},
    {Reason::BelowReserve, Code::BelowReserve},
    {Reason::ReserveReached, Code::ReserveReached},
    {Reason::BelowInodeReserve, Code::BelowInodeReserve},
    {Reason::PlainFromPairedAddress, Code::PlainFromPairedAddress},
    {Reason::PairedOnly, Code::PairedOnly},
    {Reason::NotPaired, Code::NotPaired},
    {Reason::PairingBusy, Code::PairingBusy},
    {Reason::PairingTooSoon, Code::PairingTooSoon},
    {Reason::TooManyHandshakes, Code::TooManyHandshakes},
    {Reason::TlsFailed, Code::TlsFailed},
}};

constexpr std::array<std::pair<Kind, Code>, 9> kSendCodes{{
    {Kind::NameConnect, Code::PeerUnreachable},
    {Kind::ContentConnect, Code::ContentUnreachable},
    {Kind::NameSend, Code::NameSendBroken},
    {Kind::ContentSend, Code::ContentSendBroken},
    {Kind::Read, Code::ReadFailed},
    {Kind::Cancelled, Code::Cancelled},
    {Kind::NotStored, Code::NotStored},
    {Kind::NameRefused, Code::NameNotTaken},
    {Kind::Changed, Code::ChangedWhileSent},
}};

constexpr std::array<std::pair<Number, Code>, 3> kNumberCodes{{
    {Number::NotAnInteger, Code::PortNotANumber},
    {Number::PortOutOfRange, Code::PortOutOfRange},
    {Number::ZeroPort, Code::PortZero},
}};

constexpr std::array<std::pair<NameProblem, Code>, 2> kNameCodes{{
    {NameProblem::NotInCodePage, Code::NameNotInCodePage},
    {NameProblem::RefusedByReceivers, Code::NameRefusedByPeers},
}};

// A linear search, which is enough for tables this short. A value without a row becomes Other, and
// the way back from Other finds no row in these tables.
template <typename Value, std::size_t N>
Code codeOf(const std::array<std::pair<Value, Code>, N>& table, Value value)
{
    for (const auto& [candidate, code] : table)
        if (candidate == value)
            return code;
    return Code::Other;
}

// The reverse of codeOf(). nullopt says that the code belongs to another table or to none, which
// the callers use to tell the kinds of failure apart.
template <typename Value, std::size_t N>
std::optional<Value> valueOf(const std::array<std::pair<Value, Code>, N>& table, Code code)
{
    for (const auto& [value, candidate] : table)
        if (candidate == code)
            return value;
    return std::nullopt;
}

HistoryReason reasonOf(Code code, int error = 0, std::string text = {})
{
    HistoryReason reason;
    reason.code = code;
    reason.error = error;
    reason.text = std::move(text);
    return reason;
}

} // namespace

HistoryReason receiveReason(const ReceiveProblem& problem)
{
    HistoryReason reason = reasonOf(codeOf(kReceiveCodes, problem.reason));
    // The reason has a single number, so the case decides what goes into it: seconds, a count of
    // connections, bytes or inodes. A TimedOut problem with seconds 30 is stored as number 30,
    // without a unit. A new reason that carries a number needs a case here, or the default drops
    // it.
    switch (problem.reason) {
    case Reason::TimedOut:
    case Reason::NameTooSlow:
    case Reason::NoContent:
    case Reason::PairingTooSoon:
        reason.number = problem.seconds;
        break;
    case Reason::TooManyHandshakes:
        reason.number = problem.connections;
        break;
    case Reason::BelowReserve:
    case Reason::ReserveReached:
        reason.number = static_cast<std::int64_t>(problem.reserveBytes);
        break;
    case Reason::BelowInodeReserve:
        reason.number = static_cast<std::int64_t>(problem.reserveInodes);
        break;
    // The detail is kept here whatever the error number is, and the error number itself is not
    // stored.
    case Reason::SaveFolderUnusable:
        reason.text = problem.detail;
        break;
    default:
        // With an error number the detail is dropped, because receiveProblemOf() makes the text
        // again from the number.
        reason.error = problem.error;
        // A system text without its errno is kept as it was said.
        if (problem.error == 0)
            reason.text = problem.detail;
        break;
    }
    return reason;
}

HistoryReason sendReason(const std::exception_ptr& error)
{
    // Checked first, because rethrowing a null exception_ptr is not allowed. Null is how
    // DropHistory::finished() marks a file that a cancel left untried.
    if (!error)
        return reasonOf(Code::CancelledBeforeStart);
    try {
        // Rethrowing is the way to get at the type inside an exception_ptr. The handlers are tried
        // in order, so the specific types must stay above std::exception, which would otherwise
        // take those derived from it and reduce them to Other.
        std::rethrow_exception(error);
    } catch (const SendError& e) {
        // The text holds the destination here, but the path, name or number text in the handlers
        // below. sendFailureOf() hands it back to the matching constructor argument.
        return reasonOf(codeOf(kSendCodes, e.kind()), e.error(), e.destination());
    } catch (const FileOpenError& e) {
        return reasonOf(Code::CannotOpen, e.error(), e.path());
    } catch (const NameNotRepresentableError& e) {
        return reasonOf(codeOf(kNameCodes, e.problem()), 0, e.name());
    } catch (const InvalidNumberError& e) {
        return reasonOf(codeOf(kNumberCodes, e.problem()), 0, e.text());
    } catch (const std::exception& e) {
        return reasonOf(Code::Other, 0, e.what());
    } catch (...) {
        return reasonOf(Code::Other);
    }
}

// Gives nullopt for an entry whose code is not in the receive table, such as a send failure.
std::optional<ReceiveProblem> receiveProblemOf(const HistoryEntry& entry)
{
    const HistoryReason& reason = entry.reason;
    const auto kind = valueOf(kReceiveCodes, reason.code);
    if (!kind)
        return std::nullopt;
    ReceiveProblem problem;
    problem.reason = *kind;
    problem.peer = entry.peerAddress;
    problem.peerPort = entry.peerPort;
    problem.name = entry.name;
    problem.bytes = entry.bytesMoved;
    problem.error = reason.error;
    // The system's text is looked up at this point from the stored number; a reason without a
    // number brings its own text.
    problem.detail = reason.error != 0 ? systemErrorText(reason.error) : reason.text;
    // The one stored number goes into all four fields, as the code alone tells which is meant. A
    // stored 30 for TimedOut gives seconds 30 but also reserveBytes 30, so a reader must go by
    // problem.reason.
    problem.seconds = static_cast<int>(reason.number);
    problem.reserveBytes = static_cast<unsigned long long>(reason.number);
    problem.reserveInodes = static_cast<unsigned long long>(reason.number);
    problem.connections = static_cast<int>(reason.number);
    return problem;
}

// Builds an exception of the type sendReason() took apart, without throwing it. The tables share
// no code, so the order of the tests does not matter. A null result means that the code has no
// send exception, as with Other, CancelledBeforeStart and the receive codes.
std::exception_ptr sendFailureOf(const HistoryEntry& entry)
{
    const HistoryReason& reason = entry.reason;
    if (const auto kind = valueOf(kSendCodes, reason.code)) {
        FileTransfer transfer;
        transfer.name = entry.name;
        transfer.bytes = entry.bytesMoved;
        // An unknown expected size becomes 0, so it can no longer be told from an empty file.
        transfer.size = entry.bytesExpected.value_or(0);
        return std::make_exception_ptr(
            SendError(*kind, entry.storedPath, reason.text, reason.error, transfer));
    }
    if (reason.code == Code::CannotOpen)
        return std::make_exception_ptr(FileOpenError(reason.text, reason.error));
    if (const auto problem = valueOf(kNameCodes, reason.code))
        return std::make_exception_ptr(NameNotRepresentableError(*problem, reason.text));
    if (const auto problem = valueOf(kNumberCodes, reason.code))
        return std::make_exception_ptr(InvalidNumberError(*problem, reason.text));
    return nullptr;
}

} // namespace vantrope
