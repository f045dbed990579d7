#pragma once

// One sample of every way a receive or a send can fail, for the tests that check each one is
// stored and worded. A new reason or kind without a case here makes the switches below warn.

#include "history/HistoryReader.h"
#include "history/HistoryStore.h"
#include "platform/Exceptions.h"
#include "transfer/ReceiveProblem.h"
#include "transfer/Sender.h"

#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace vantrope::test {

// Null past the last reason.
inline std::optional<ReceiveProblem> sampleProblem(ReceiveProblem::Reason reason)
{
    using R = ReceiveProblem::Reason;
    ReceiveProblem p;
    p.reason = reason;
    p.peer = "192.168.1.20";
    p.name = "a.bin";
    switch (reason) {
    case R::TimedOut:
    case R::NameTooSlow:
    case R::NoContent:
        p.seconds = 60;
        return p;
    case R::ConnectionLost:
        p.detail = "Connection reset by peer";
        p.error = ECONNRESET;
        return p;
    case R::WriteFailed:
        p.detail = "No space left on device";
        p.error = ENOSPC;
        return p;
    case R::CannotStore:
    case R::CannotCreate:
        p.kind = ReceiveProblem::Kind::NameRefused;
        p.detail = "Permission denied";
        p.error = EACCES;
        return p;
    case R::NotBareName:
    case R::NameTooLong:
        p.kind = ReceiveProblem::Kind::NameRefused;
        return p;
    case R::SaveFolderUnusable:
        p.kind = ReceiveProblem::Kind::NameRefused;
        p.detail = "relative/in";
        return p;
    case R::RefusedName:
        p.kind = ReceiveProblem::Kind::ContentDiscarded;
        p.name = "bad\\name";
        return p;
    case R::Stopped:
    case R::LeftBehind:
        p.keptAs = "a.bin.part";
        return p;
    case R::BelowReserve:
        p.kind = ReceiveProblem::Kind::NameRefused;
        p.reserveBytes = 512ull << 20;
        return p;
    case R::ReserveReached:
        p.reserveBytes = 200 * 1024;
        p.keptAs = "a.bin.part";
        return p;
    case R::BelowInodeReserve:
        p.kind = ReceiveProblem::Kind::NameRefused;
        p.reserveInodes = 4096;
        return p;
    case R::PlainFromPairedAddress:
    case R::PairedOnly:
    case R::NotPaired:
    case R::PairingBusy:
    case R::PairingTooSoon:
        p.kind = ReceiveProblem::Kind::ConnectionRefused;
        p.name.clear();
        return p;
    case R::TooManyHandshakes:
        p.kind = ReceiveProblem::Kind::ConnectionRefused;
        p.name.clear();
        p.connections = 8;
        return p;
    case R::TlsFailed:
        p.kind = ReceiveProblem::Kind::ConnectionRefused;
        p.name.clear();
        p.detail = "the peer's certificate is not the pinned one";
        return p;
    }
    return std::nullopt;
}

inline std::vector<ReceiveProblem> everyReceiveProblem()
{
    std::vector<ReceiveProblem> problems;
    for (int i = 0; auto p = sampleProblem(static_cast<ReceiveProblem::Reason>(i)); ++i)
        problems.push_back(*p);
    // A save folder that a hand-written setting had cut at the length the settings file reads.
    ReceiveProblem cut = *sampleProblem(ReceiveProblem::Reason::SaveFolderUnusable);
    cut.detail = "/home/u/" + std::string(2047 - 8, 'd');
    problems.push_back(cut);
    return problems;
}

// The errno a failure of KIND comes with; null past the last kind.
inline std::optional<int> sampleSendErrno(SendError::Kind kind)
{
    using K = SendError::Kind;
    switch (kind) {
    case K::NameConnect:
        return ECONNREFUSED;
    case K::ContentConnect:
    case K::ContentSend:
        return ETIMEDOUT;
    case K::NameSend:
        return EPIPE;
    case K::Read:
        return EIO;
    case K::NotStored:
    case K::NameRefused:
        return ECONNRESET;
    case K::Cancelled:
    case K::Changed:
        return 0;
    }
    return std::nullopt;
}

// Every send failure that ends a file: each SendError kind, and what stops a file before it goes.
inline std::vector<std::exception_ptr> everySendFailure()
{
    std::vector<std::exception_ptr> failures;
    FileTransfer transfer;
    transfer.name = "a.bin";
    transfer.bytes = 512;
    transfer.size = 2048;
    for (int i = 0; auto error = sampleSendErrno(static_cast<SendError::Kind>(i)); ++i)
        failures.push_back(std::make_exception_ptr(SendError(
            static_cast<SendError::Kind>(i), "/out/a.bin", "peer.example:6000", *error, transfer)));
    using Name = NameNotRepresentableError::Problem;
    using Number = InvalidNumberError::Problem;
    failures.push_back(std::make_exception_ptr(FileOpenError("/out/missing.txt", ENOENT)));
    for (Name problem : {Name::NotInCodePage, Name::RefusedByReceivers})
        failures.push_back(
            std::make_exception_ptr(NameNotRepresentableError(problem, "\xc3\xa9:.txt")));
    for (Number problem : {Number::NotAnInteger, Number::PortOutOfRange, Number::ZeroPort})
        failures.push_back(std::make_exception_ptr(InvalidNumberError(problem, "70000")));
    return failures;
}

// The rows as a store at PATH gives them back, in the order they were recorded.
inline std::vector<HistoryEntry> throughStore(const std::string& path,
                                              const std::vector<HistoryEntry>& entries)
{
    {
        HistoryStore store(path);
        for (const HistoryEntry& entry : entries)
            store.record(entry);
    }
    std::vector<HistoryEntry> back;
    for (const HistoryRow& row : HistoryReader(path).page({.limit = 0}))
        back.insert(back.begin(), row.entry);
    return back;
}

} // namespace vantrope::test
