#include "app/texts/SendMessages.h"

#include "platform/Exceptions.h"

#include "SendFailures.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantrope {
namespace {

using Kind = SendError::Kind;

using test::sendFailure;

TEST(SendMessagesTest, EachFailureIsSaidWithTheFileTheDestinationAndHowFarItCame)
{
    struct Case
    {
        SendError error;
        std::string message;
    };
    // The arguments are the kind, the errno value and, where content was under way, the bytes sent
    // and the total. The kind picks the sentence and the errno usually gives its ending, with
    // exceptions: EDESTADDRREQ is told as a host name without an address, and ETIMEDOUT while
    // sending content gets a sentence of its own. Sizes are decimal, so 204800 bytes reads 204.8
    // kB.
    const Case cases[] = {
        {sendFailure(Kind::NameConnect, ECONNREFUSED),
         "ファイル /home/u/a.txt は送れません。送信先 127.0.0.1:5001 に接続できません。"
         "Connection refused"},
        {sendFailure(Kind::NameConnect, EDESTADDRREQ),
         "ファイル /home/u/a.txt は送れません。送信先 127.0.0.1:5001 に接続できません。"
         "ホスト名からアドレスが得られません"},
        {sendFailure(Kind::ContentConnect, ECONNREFUSED),
         "ファイル /home/u/a.txt の内容を送れません。名前を送った後、送信先 127.0.0.1:5001 "
         "に接続できません。Connection refused"},
        {sendFailure(Kind::NameSend, EPIPE),
         "ファイル /home/u/a.txt は送れません。送信先 127.0.0.1:5001 への接続が切れました。"
         "Broken pipe"},
        {sendFailure(Kind::ContentSend, ETIMEDOUT, 10, 20),
         "ファイル /home/u/a.txt の送信が進まないため中止しました (10 B / 20 B 送信済み)"},
        {sendFailure(Kind::ContentSend, ECONNRESET, 10, 20),
         "ファイル /home/u/a.txt の送信が途中で止まりました (10 B / 20 B)。"
         "Connection reset by peer"},
        {sendFailure(Kind::Read, EIO, 10, 20),
         "ファイル /home/u/a.txt は読めません (10 B / 20 B 送信済み)。Input/output error"},
        {sendFailure(Kind::Cancelled, ECANCELED, 10, 20),
         "ファイル /home/u/a.txt の送信を中止しました (10 B / 20 B 送信済み)"},
        {sendFailure(Kind::NotStored, ECONNRESET, 204800, 204800),
         "ファイル /home/u/a.txt は送信先 127.0.0.1:5001 で保存されませんでした (204.8 kB / "
         "204.8 kB 送信済み)。Connection reset by peer"},
        {sendFailure(Kind::NameRefused, ECONNRESET),
         "ファイル /home/u/a.txt は送信先 127.0.0.1:5001 で保存されませんでした "
         "(名前が受け付けられず、内容は送っていません)。Connection reset by peer"},
        {sendFailure(Kind::Changed, 0, 10, 20),
         "ファイル /home/u/a.txt が送信中に変更されたため中止しました (10 B / 20 B 送信済み)"},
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
    // Each skipped file carries its error as an exception_ptr, so different exception types fit in
    // one list. The counts agree: 3 files, 1 sent, 2 skipped.
    outcome.skipped = {
        {"/home/u/gone.txt", std::make_exception_ptr(FileOpenError("/home/u/gone.txt", ENOENT))},
        {"/home/u/a.txt", std::make_exception_ptr(sendFailure(Kind::NameRefused, ECONNRESET))},
    };
    // After the count comes one line for each skipped file, in list order, with no line break at
    // the end.
    EXPECT_EQ(dropSummaryMessage(outcome),
              "3 件中 1 件を送信しました\n"
              "ファイル /home/u/gone.txt は開けません。No such file or directory\n"
              "ファイル /home/u/a.txt は送信先 127.0.0.1:5001 で保存されませんでした "
              "(名前が受け付けられず、内容は送っていません)。Connection reset by peer");
    // The names are listed as they are, before any replacement.
    EXPECT_EQ(replaceQuestionMessage({"a?b.txt", "café"}),
              "送れない文字を _ に置き換えて送りますか?\n\na?b.txt\ncafé");
}

// Over the link a folder's file goes out as FOLDER/sub/NAME and is stored as a name in its
// folder: only a name other than NAME is told.
TEST(SendMessagesTest, AFileIsToldAsStoredUnderAnotherNameOnlyWhereItWas)
{
    struct Case
    {
        std::string name;
        std::string storedAs;
        std::string told;
    };
    // Just the last part of the sent name counts: tree/sub/a.txt stored as a.txt adds nothing,
    // while tree/a.txt stored as a (1).txt does.
    const Case cases[] = {
        {"a.txt", "a.txt", "a.txt"},
        {"a.txt", "a (1).txt", "a.txt (a (1).txt として保存されました)"},
        {"tree/sub/a.txt", "a.txt", "tree/sub/a.txt"},
        {"tree/a.txt", "a (1).txt", "tree/a.txt (a (1).txt として保存されました)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.storedAs);
        LinkSendOutcome file;
        file.name = c.name;
        file.storedAs = c.storedAs;
        file.status = LinkSendOutcome::Status::Stored;
        EXPECT_EQ(storedFileText(c.name, otherStoredName(file)), c.told);
    }
}

} // namespace
} // namespace vantrope
