/*
 * Checks the exact Japanese wording built from send failures, without a network or a real file.
 * Errors are made by hand and turned into text, first one at a time, then as the reasons inside a
 * drop's summary. The expected strings carry the system's error texts in English, so a locale that
 * translates those would fail the comparisons.
 */
#include "app/SendMessages.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantrope {
namespace {

using Kind = SendError::Kind;

// Path and destination are fixed here because the expected strings spell them out; changing either
// means changing those too. The byte counts matter only to kinds whose message reports progress.
SendError failure(Kind kind, int error, long long bytes = 0, long long size = 0)
{
    FileTransfer transfer;
    transfer.bytes = bytes;
    transfer.size = size;
    return SendError(kind, "/home/u/a.txt", "127.0.0.1:5001", error, transfer);
}

TEST(SendMessagesTest, EachFailureIsSaidWithTheFileTheDestinationAndHowFarItCame)
{
    struct Case
    {
        SendError error;
        std::string message;
    };
    // The error number can change the wording within one kind: ContentSend with ETIMEDOUT speaks
    // of a stall and omits the system's text, while ECONNRESET includes it. EDESTADDRREQ likewise
    // yields a host name message. Single messages end in a space, which is part of the comparison.
    const Case cases[] = {
        {failure(Kind::NameConnect, ECONNREFUSED),
         "ファイル /home/u/a.txt は送れません。 送信先 127.0.0.1:5001 に接続できません。 "
         "Connection refused "},
        {failure(Kind::NameConnect, EDESTADDRREQ),
         "ファイル /home/u/a.txt は送れません。 送信先 127.0.0.1:5001 に接続できません。 "
         "ホスト名からアドレスが得られません "},
        {failure(Kind::ContentConnect, ECONNREFUSED),
         "ファイル /home/u/a.txt の内容を送れません。 名前を送った後、送信先 127.0.0.1:5001 "
         "に接続できません。 Connection refused "},
        {failure(Kind::NameSend, EPIPE),
         "ファイル /home/u/a.txt は送れません。 送信先 127.0.0.1:5001 への接続が切れました。 "
         "Broken pipe "},
        {failure(Kind::ContentSend, ETIMEDOUT, 10, 20),
         "ファイル /home/u/a.txt の送信が進まないため中止しました (10 / 20 バイト送信済み) "},
        {failure(Kind::ContentSend, ECONNRESET, 10, 20),
         "ファイル /home/u/a.txt の送信が途中で止まりました (10 / 20 バイト)。 "
         "Connection reset by peer "},
        {failure(Kind::Read, EIO, 10, 20),
         "ファイル /home/u/a.txt は読めません (10 / 20 バイト送信済み)。 Input/output error "},
        {failure(Kind::Cancelled, ECANCELED, 10, 20),
         "ファイル /home/u/a.txt の送信を中止しました (10 / 20 バイト送信済み) "},
        {failure(Kind::NotStored, ECONNRESET, 204800, 204800),
         "ファイル /home/u/a.txt は送信先 127.0.0.1:5001 で保存されませんでした (204800 / 204800 "
         "バイト送信済み)。 Connection reset by peer "},
        {failure(Kind::NameRefused, ECONNRESET),
         "ファイル /home/u/a.txt は送信先 127.0.0.1:5001 で保存されませんでした "
         "(名前が受け付けられず、内容は送っていません)。 Connection reset by peer "},
        {failure(Kind::Changed, 0, 10, 20),
         "ファイル /home/u/a.txt が送信中に変更されたため中止しました (10 / 20 バイト送信済み) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(sendErrorMessage(c.error), c.message);
    }
}

TEST(SendMessagesTest, ADropSummarySaysHowManyWentAndWhyEachOtherDidNot)
{
    DropOutcome outcome;
    outcome.count = 3;
    outcome.filesSent = 1;
    // One sent plus two skipped makes the count of 3. Both reasons end in a space that the summary
    // must drop, before the line break and at the end.
    outcome.skipped = {
        {"/home/u/gone.txt",
         std::make_exception_ptr(
             FileOpenError("ファイル /home/u/gone.txt は開けません。 No such file or directory "))},
        {"/home/u/a.txt", std::make_exception_ptr(failure(Kind::NameRefused, ECONNRESET))},
    };
    EXPECT_EQ(dropSummaryMessage(outcome),
              "3 件中 1 件を送信しました\n"
              "ファイル /home/u/gone.txt は開けません。 No such file or directory\n"
              "ファイル /home/u/a.txt は送信先 127.0.0.1:5001 で保存されませんでした "
              "(名前が受け付けられず、内容は送っていません)。 Connection reset by peer");
    EXPECT_EQ(replaceQuestionMessage({"a?b.txt", "café"}),
              "送れない文字を _ に置き換えて送りますか?\n\na?b.txt\ncafé");
}

} // namespace
} // namespace vantrope
