/*
 * Checks that a failure reads the same in the history as in the live report. Each failure takes
 * two paths: straight to its live text, and into a history entry whose text is made from the
 * stored code and details. The first two tests use hand-picked failures with telling details. The
 * last takes the shared lists of failures through a database file, so that a detail lost in
 * storage shows up as well.
 */
#include "cli/HistoryReasons.h"

#include "cli/SendFailure.h"
#include "history/TransferRecords.h"
#include "platform/Exceptions.h"

#include "EveryFailure.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vantrope;
using namespace vantrope::cli;

namespace {

using Reason = ReceiveProblem::Reason;

// A fixed end time keeps the entries independent of the clock.
const HistoryEntry::Time kEnd = std::chrono::system_clock::from_time_t(1'800'000'000);

// A row says why in the same words as the live report did, whoever wrote the row: the store
// keeps what happened, and the tool words it in English.
TEST(HistoryReasonsTest, ReceiveRowsAreWordedAsTheLiveReport)
{
    // Each problem sets the details that its wording may need, such as seconds, a system error or
    // a reserve. The two reserves, 512 MiB and 200 KiB, differ in scale, so the wording of sizes
    // is tried on both. One folder name is not valid UTF-8.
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
        // The entry is optional, so this must stop the test before the lines below dereference it.
        ASSERT_TRUE(entry);
        // Matching text alone would not show that the reason has a code of its own.
        EXPECT_NE(entry->reason.code, HistoryReason::Code::Other);
        EXPECT_EQ(historyReasonText(*entry), describeReason(problem));
    }
}

TEST(HistoryReasonsTest, SendRowsAreWordedAsTheLiveReport)
{
    using Kind = SendError::Kind;
    // A transfer stopped at 512 of 2048 bytes, attached to each SendError, so a text that mentions
    // progress has the same numbers to show.
    FileTransfer transfer;
    transfer.name = "a.bin";
    transfer.bytes = 512;
    transfer.size = 2048;
    // Wraps the error in an exception_ptr, the form that both failureText and sendFailureEntry
    // take.
    auto sendError = [&](Kind kind, int error) {
        return std::make_exception_ptr(
            SendError(kind, "/out/a.bin", "peer.example:6000", error, transfer));
    };
    // Connection errors of several kinds stand beside failures that are not SendErrors: a file
    // that cannot be opened, names that cannot be sent, bad port numbers and a plain
    // runtime_error. Because of that last one the loop below compares texts only and does not ask
    // for a specific code.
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
    // The attempt is the same for every failure, so what sets the texts apart must come from the
    // exception: the entry for port "70000" is built beside an attempt that names port 6000.
    const SendAttempt attempt{kEnd, "/out/a.bin", "peer.example", 6000};
    for (const std::exception_ptr& failure : failures) {
        SCOPED_TRACE(failureText(failure));
        const HistoryEntry entry = sendFailureEntry(attempt, failure, kEnd);
        EXPECT_EQ(historyReasonText(entry), failureText(failure));
    }
    // A null exception means that the transfer never began, which has its own wording.
    EXPECT_EQ(historyReasonText(sendFailureEntry(attempt, nullptr, kEnd)),
              "cancelled before it started");
}

// Every receive reason and every send failure is kept as a code of its own with its details,
// and a row read back from the store says it as the live report did.
TEST(HistoryReasonsTest, EveryFailureIsStoredAsACodeAndWordedAsLive)
{
    using Code = HistoryReason::Code;
    std::vector<HistoryEntry> entries;
    // Runs parallel to entries: live[i] is the text reported for the failure in entries[i].
    std::vector<std::string> live;
    for (const ReceiveProblem& problem : test::everyReceiveProblem()) {
        entries.push_back(*receiveProblemEntry(problem, "/in", kEnd));
        live.push_back(describeReason(problem));
    }
    const SendAttempt attempt{kEnd, "/out/a.bin", "peer.example", 6000};
    for (const std::exception_ptr& failure : test::everySendFailure()) {
        entries.push_back(sendFailureEntry(attempt, failure, kEnd));
        live.push_back(failureText(failure));
    }
    test::TempDir dir;
    // Writes the entries to a database and reads them back, so the checks below see what was
    // stored and not the objects built above.
    const std::vector<HistoryEntry> back =
        test::throughStore((dir / "history.sqlite").string(), entries);
    // Fatal, because the loop uses one index for back, entries and live.
    ASSERT_EQ(back.size(), entries.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(live[i]);
        const Code code = back[i].reason.code;
        EXPECT_NE(code, Code::Other);
        EXPECT_NE(reasonCodeName(code), "");
        // Compares the code together with its details, so a lost detail is caught even where the
        // text does not mention it.
        EXPECT_EQ(back[i].reason, entries[i].reason);
        // Two empty texts would compare equal below, so an unworded failure has to be ruled out
        // first.
        EXPECT_FALSE(live[i].empty());
        EXPECT_EQ(historyReasonText(back[i]), live[i]);
    }
}

} // namespace
