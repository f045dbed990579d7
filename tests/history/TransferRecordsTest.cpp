/*
 * Checks how transfer outcomes become history entries, in both directions. Receive problems go
 * through receiveProblemEntry, which may give no entry; send failures arrive as exception pointers
 * at sendFailureEntry, which returns an entry for each failure tried here, even for a null
 * pointer. Both tests walk a table of kinds while the other inputs stay the same, so a differing
 * result comes from the table's columns. They share a fixed end time, which keeps the time checks
 * exact.
 */
#include "history/TransferRecords.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vantrope;
using Result = HistoryEntry::Result;

namespace {

const HistoryEntry::Time kEnd = std::chrono::system_clock::from_time_t(1'800'000'000);

TEST(TransferRecordsTest, EachReceiveProblemBecomesItsResult)
{
    using Kind = ReceiveProblem::Kind;
    using Reason = ReceiveProblem::Reason;
    // One problem and the entry it should give; keptAs is the file name left in the receiving
    // folder, empty when nothing was kept.
    struct Case
    {
        Kind kind;
        std::string keptAs;
        std::optional<Result> result; // none: no row
        std::string storedPath;
    };
    // Incomplete is listed twice because keptAs decides its result: with a kept part it stays
    // Incomplete and storedPath joins the folder and the name, "/in" and "a.bin.part" giving
    // "/in/a.bin.part"; with nothing kept it becomes Failed with an empty path.
    const std::vector<Case> cases{
        {Kind::NameRefused, "", Result::Refused, ""},
        {Kind::ContentDiscarded, "", Result::Discarded, ""},
        {Kind::Incomplete, "a.bin.part", Result::Incomplete, "/in/a.bin.part"},
        {Kind::Incomplete, "", Result::Failed, ""},
        {Kind::NameBroken, "", Result::Failed, ""},
        {Kind::NameDropped, "", Result::Failed, ""},
        {Kind::LeftoverRemoved, "", std::nullopt, ""},
        {Kind::Unserved, "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const ReceiveProblem problem{.kind = c.kind,
                                     .reason = Reason::ConnectionLost,
                                     .peer = "192.168.1.20",
                                     .peerPort = 50123,
                                     .name = "a.bin",
                                     .bytes = 42,
                                     .keptAs = c.keptAs,
                                     .detail = "Connection reset by peer",
                                     .error = ECONNRESET};
        const auto entry = receiveProblemEntry(problem, "/in", kEnd);
        // Has to be an ASSERT: past it, a present entry means c.result is set too, so
        // dereferencing it below is valid.
        ASSERT_EQ(entry.has_value(), c.result.has_value());
        if (!entry)
            continue;
        EXPECT_EQ(entry->result, *c.result);
        EXPECT_EQ(entry->storedPath, c.storedPath);
        EXPECT_EQ(entry->direction, HistoryEntry::Direction::Received);
        EXPECT_EQ(entry->peerAddress, "192.168.1.20");
        EXPECT_EQ(entry->peerPort, 50123);
        // What happened, not words: the errno, which each front end words in its language.
        EXPECT_EQ(entry->reason.code, HistoryReason::Code::ConnectionLost);
        EXPECT_EQ(entry->reason.error, ECONNRESET);
        EXPECT_EQ(entry->reason.text, "");
        EXPECT_FALSE(entry->bytesExpected);
        // A problem with no content connection has no start of its own.
        EXPECT_EQ(entry->startedAt, kEnd);
    }
}

TEST(TransferRecordsTest, EachSendFailureBecomesItsResult)
{
    using Kind = SendError::Kind;
    const std::vector<std::pair<Kind, Result>> cases{
        {Kind::NameConnect, Result::Failed}, {Kind::ContentConnect, Result::Failed},
        {Kind::NameSend, Result::Failed},    {Kind::ContentSend, Result::Failed},
        {Kind::Read, Result::Failed},        {Kind::Cancelled, Result::Cancelled},
        {Kind::NotStored, Result::Failed},   {Kind::NameRefused, Result::Refused},
        {Kind::Changed, Result::Failed},
    };
    // The start lies three seconds before kEnd, so an entry that took the end time as its start
    // would fail the startedAt check.
    const SendAttempt attempt{kEnd - std::chrono::seconds(3), "/out/a.bin", "peer.example", 6000};
    // Stopped partway, 512 of 2048 bytes, so that bytesMoved and bytesExpected can't be mixed up
    // unnoticed.
    FileTransfer transfer;
    transfer.name = "a.bin";
    transfer.bytes = 512;
    transfer.size = 2048;
    for (const auto& [kind, result] : cases) {
        SCOPED_TRACE(static_cast<int>(kind));
        const auto error = std::make_exception_ptr(
            SendError(kind, "/out/a.bin", "peer.example:6000", 0, transfer));
        const HistoryEntry entry = sendFailureEntry(attempt, error, kEnd);
        EXPECT_EQ(entry.result, result);
        EXPECT_EQ(entry.bytesMoved, 512);
        EXPECT_EQ(entry.bytesExpected, 2048);
        // Each kind listed must map to a code of its own choosing other than the catch-all; which
        // code it is isn't pinned here.
        EXPECT_NE(entry.reason.code, HistoryReason::Code::Other);
        // The reason's text is the address with port given to SendError, while peerAddress and
        // peerPort come separately from the attempt.
        EXPECT_EQ(entry.reason.text, "peer.example:6000");
        EXPECT_EQ(entry.peerAddress, "peer.example");
        EXPECT_EQ(entry.peerPort, 6000);
        EXPECT_EQ(entry.name, "a.bin");
        EXPECT_EQ(entry.storedPath, "/out/a.bin");
        EXPECT_EQ(entry.startedAt, attempt.startedAt);
    }

    // A file that could not be opened: nothing went out, and its size is not known.
    const HistoryEntry unopened = sendFailureEntry(
        attempt, std::make_exception_ptr(FileOpenError("/out/a.bin", ENOENT)), kEnd);
    // FileOpenError carries no FileTransfer, so the size stays empty rather than 0, and the errno
    // passes through to the reason.
    EXPECT_EQ(unopened.result, Result::Failed);
    EXPECT_EQ(unopened.reason.code, HistoryReason::Code::CannotOpen);
    EXPECT_EQ(unopened.reason.error, ENOENT);
    EXPECT_FALSE(unopened.bytesExpected);
    // A drop cancelled before it started raised nothing.
    const HistoryEntry untried = sendFailureEntry(attempt, nullptr, kEnd);
    // A null exception pointer is valid input and counts as a cancellation, with a code that tells
    // it from a transfer cancelled underway.
    EXPECT_EQ(untried.result, Result::Cancelled);
    EXPECT_EQ(untried.reason.code, HistoryReason::Code::CancelledBeforeStart);
}

} // namespace
