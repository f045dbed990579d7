/*
 * Checks that a history row gives the same reason text as the message shown when the transfer
 * failed. Receive problems and send failures are turned into history entries, and the wording of
 * each entry is compared with that of the live message. A send stopped before it began has no
 * exception, so its text is checked literally.
 */
#include "app/HistoryReasons.h"

#include "app/ReceiveMessages.h"
#include "app/SendMessages.h"
#include "history/TransferRecords.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vantrope;

namespace {

using Reason = ReceiveProblem::Reason;

// A fixed time keeps the entries independent of the clock.
const HistoryEntry::Time kEnd = std::chrono::system_clock::from_time_t(1'800'000'000);

// The window words a row as its message said it at the time, in the program's language, also
// for rows the command line wrote.
TEST(HistoryReasonsTest, RowsAreWordedAsTheWindowsMessages)
{
    // The problems differ in the fields they fill, such as seconds, an errno value, a name or a
    // byte count, so a detail lost on the way into the entry can show up as different wording. The
    // reserve is 512 << 20 bytes, which is 512 MiB.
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
        // The entry is dereferenced next, so a problem that yields none must end the test here.
        ASSERT_TRUE(entry);
        EXPECT_EQ(historyReasonText(*entry), receiveReasonText(problem));
    }

    // A transfer broken off a quarter of the way, at 512 of 2048 bytes.
    FileTransfer transfer;
    transfer.bytes = 512;
    transfer.size = 2048;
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
        // Equal texts could both be in the wrong language, so the Japanese word for "file" is
        // looked for as well.
        EXPECT_TRUE(words.contains(QStringLiteral("ファイル"))) << words.toStdString();
    }
    EXPECT_EQ(historyReasonText(sendFailureEntry(attempt, nullptr, kEnd)),
              QStringLiteral("送信前に中止しました"));
}

} // namespace
