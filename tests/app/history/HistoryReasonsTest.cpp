/*
 * Checks that a failure kept as a history row is worded like the message made from the failure
 * itself. Receive problems and send exceptions are turned into HistoryEntry rows, and
 * historyReasonText is compared with receiveReasonText or failureMessage. The second test also
 * sends the rows through a store file, so the parts of a reason that its wording needs must
 * survive writing and reading.
 */
#include "app/history/HistoryReasons.h"

#include "app/texts/ReceiveMessages.h"
#include "app/texts/SendMessages.h"
#include "history/TransferRecords.h"

#include "EveryFailure.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vantrope;

namespace {

using Reason = ReceiveProblem::Reason;

// A fixed instant, so the rows do not depend on the clock.
const HistoryEntry::Time kEnd = std::chrono::system_clock::from_time_t(1'800'000'000);

// The window words a row as its message said it at the time, in the program's language, also
// for rows the command line wrote.
TEST(HistoryReasonsTest, RowsAreWordedAsTheWindowsMessages)
{
    // Fields left out keep their defaults. The reserve is 512 * 2^20 = 536,870,912 bytes, and the
    // ull suffix makes the shift 64 bits wide.
    const std::vector<ReceiveProblem> problems{
        {.reason = Reason::TimedOut, .seconds = 60},
        {.reason = Reason::ConnectionLost,
         .detail = "Connection reset by peer",
         .error = ECONNRESET},
        {.reason = Reason::SaveFolderUnusable, .detail = "relative"},
        {.kind = ReceiveProblem::Kind::ContentDiscarded,
         .reason = Reason::RefusedName,
         .name = "x"},
        {.reason = Reason::ReserveReached, .reserveBytes = 512ull << 20},
    };
    for (const ReceiveProblem& problem : problems) {
        const auto entry = receiveProblemEntry(problem, "/in", kEnd);
        ASSERT_TRUE(entry);
        EXPECT_EQ(historyReasonText(*entry), receiveReasonText(problem));
    }

    FileTransfer transfer;
    transfer.bytes = 512;
    transfer.size = 2048;
    // Held as exception_ptr because the types differ: the list mixes SendError with FileOpenError.
    const std::vector<std::exception_ptr> failures{
        std::make_exception_ptr(SendError(SendError::Kind::NameConnect, "/out/a.bin",
                                          "peer.example:6000", ECONNREFUSED, transfer)),
        std::make_exception_ptr(
            SendError(SendError::Kind::Cancelled, "/out/a.bin", "peer.example:6000", 0, transfer)),
        std::make_exception_ptr(FileOpenError("/out/missing.txt", ENOENT)),
    };
    const SendAttempt attempt{kEnd, "/out/a.bin", "peer.example", 6000};
    for (const std::exception_ptr& failure : failures) {
        const QString words = historyReasonText(sendFailureEntry(attempt, failure, kEnd));
        EXPECT_EQ(words.toStdString(), failureMessage(failure));
        EXPECT_TRUE(words.contains(QStringLiteral("ファイル"))) << words.toStdString();
    }
    // A null failure stands for an attempt that ended without an error, and it has a wording of
    // its own.
    EXPECT_EQ(historyReasonText(sendFailureEntry(attempt, nullptr, kEnd)),
              QStringLiteral("送信前に中止しました"));
}

// Every receive reason and every send failure, read back from the store, is worded as the
// window's live message worded it, never left empty or to the words of the other front end.
TEST(HistoryReasonsTest, EveryFailureReadBackIsWordedAsTheLiveMessage)
{
    // entries and live grow in step, so the same index means the same failure in both.
    // throughStore must therefore keep the order.
    std::vector<HistoryEntry> entries;
    std::vector<QString> live;
    for (const ReceiveProblem& problem : test::everyReceiveProblem()) {
        entries.push_back(*receiveProblemEntry(problem, "/in", kEnd));
        live.push_back(receiveReasonText(problem));
    }
    const SendAttempt attempt{kEnd, "/out/a.bin", "peer.example", 6000};
    for (const std::exception_ptr& failure : test::everySendFailure()) {
        entries.push_back(sendFailureEntry(attempt, failure, kEnd));
        live.push_back(QString::fromStdString(failureMessage(failure)));
    }
    test::TempDir dir;
    const std::vector<HistoryEntry> back =
        test::throughStore((dir / "history.sqlite").string(), entries);
    ASSERT_EQ(back.size(), entries.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(live[i].toStdString());
        // Equal texts would not show a failure stored without a code of its own, so that is
        // checked separately.
        EXPECT_NE(back[i].reason.code, HistoryReason::Code::Other);
        EXPECT_FALSE(live[i].isEmpty());
        EXPECT_EQ(historyReasonText(back[i]), live[i]);
    }
}

} // namespace
