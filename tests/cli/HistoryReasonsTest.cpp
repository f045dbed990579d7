#include "cli/HistoryReasons.h"

#include "cli/SendFailure.h"
#include "history/TransferRecords.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vantrope;
using namespace vantrope::cli;

namespace {

using Reason = ReceiveProblem::Reason;

const HistoryEntry::Time kEnd = std::chrono::system_clock::from_time_t(1'800'000'000);

// A row says why in the same words as the live report did, whoever wrote the row: the store
// keeps what happened, and the tool words it in English.
TEST(HistoryReasonsTest, ReceiveRowsAreWordedAsTheLiveReport)
{
    const std::vector<ReceiveProblem> problems{
        {.reason = Reason::TimedOut, .seconds = 60},
        {.reason = Reason::NameTooSlow, .seconds = 10},
        {.reason = Reason::ConnectionLost,
         .detail = "Connection reset by peer",
         .error = ECONNRESET},
        {.reason = Reason::Stopped},
        {.reason = Reason::WriteFailed, .detail = "No space left on device", .error = ENOSPC},
        {.reason = Reason::CannotStore, .detail = "Permission denied", .error = EACCES},
        {.reason = Reason::NotBareName},
        {.reason = Reason::NameTooLong},
        {.reason = Reason::CannotCreate, .detail = "File name too long", .error = ENAMETOOLONG},
        {.reason = Reason::SaveFolderUnusable, .detail = "relative/\xff"},
        {.reason = Reason::NoContent, .seconds = 5},
        {.kind = ReceiveProblem::Kind::ContentDiscarded,
         .reason = Reason::RefusedName,
         .name = "bad\\name"},
        {.reason = Reason::LeftBehind},
        {.reason = Reason::BelowReserve, .reserveBytes = 512ull << 20},
        {.reason = Reason::ReserveReached, .reserveBytes = 200 * 1024},
    };
    for (const ReceiveProblem& problem : problems) {
        SCOPED_TRACE(describeReason(problem));
        const auto entry = receiveProblemEntry(problem, "/in", kEnd);
        ASSERT_TRUE(entry);
        EXPECT_NE(entry->reason.code, HistoryReason::Code::Other);
        EXPECT_EQ(historyReasonText(*entry), describeReason(problem));
    }
}

TEST(HistoryReasonsTest, SendRowsAreWordedAsTheLiveReport)
{
    using Kind = SendError::Kind;
    FileTransfer transfer;
    transfer.name = "a.bin";
    transfer.bytes = 512;
    transfer.size = 2048;
    auto sendError = [&](Kind kind, int error) {
        return std::make_exception_ptr(
            SendError(kind, "/out/a.bin", "peer.example:6000", error, transfer));
    };
    const std::vector<std::exception_ptr> failures{
        sendError(Kind::NameConnect, ECONNREFUSED),
        sendError(Kind::NameConnect, EDESTADDRREQ),
        sendError(Kind::ContentConnect, ETIMEDOUT),
        sendError(Kind::NameSend, EPIPE),
        sendError(Kind::ContentSend, ETIMEDOUT),
        sendError(Kind::ContentSend, ECONNRESET),
        sendError(Kind::Read, EIO),
        sendError(Kind::Cancelled, 0),
        sendError(Kind::NotStored, ECONNRESET),
        sendError(Kind::NameRefused, ECONNRESET),
        sendError(Kind::Changed, 0),
        std::make_exception_ptr(FileOpenError("out/missing.txt", ENOENT)),
        std::make_exception_ptr(NameNotRepresentableError(
            NameNotRepresentableError::Problem::NotInCodePage, "\xc3\xa9\xe2\x82\xac.txt")),
        std::make_exception_ptr(NameNotRepresentableError(
            NameNotRepresentableError::Problem::RefusedByReceivers, "a:b.txt")),
        std::make_exception_ptr(
            InvalidNumberError(InvalidNumberError::Problem::PortOutOfRange, "70000")),
        std::make_exception_ptr(InvalidNumberError(InvalidNumberError::Problem::ZeroPort, "0")),
        std::make_exception_ptr(
            InvalidNumberError(InvalidNumberError::Problem::NotAnInteger, "nosuchservice")),
        std::make_exception_ptr(std::runtime_error("something else")),
    };
    const SendAttempt attempt{kEnd, "/out/a.bin", "peer.example", 6000};
    for (const std::exception_ptr& failure : failures) {
        SCOPED_TRACE(failureText(failure));
        const HistoryEntry entry = sendFailureEntry(attempt, failure, kEnd);
        EXPECT_EQ(historyReasonText(entry), failureText(failure));
    }
    EXPECT_EQ(historyReasonText(sendFailureEntry(attempt, nullptr, kEnd)),
              "cancelled before it started");
}

} // namespace
