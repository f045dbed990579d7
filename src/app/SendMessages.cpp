/*
 * Words transfer failures and results as Japanese text for the user. A stored exception is
 * rethrown to recover its type and then worded by errorMessage; the drop summary puts such a line
 * for each skipped file, and one for each entry left out, below its count. The functions only
 * build strings and keep no state between calls.
 */
#include "app/SendMessages.h"

#include "app/ErrorMessages.h"
#include "platform/SystemError.h"

#include <cerrno>

namespace vantrope {

namespace {

// 512 bytes sent of 2048 gives "512 / 2048"; the caller's text adds the unit.
std::string progressText(const FileTransfer& transfer)
{
    return std::to_string(transfer.bytes) + " / " + std::to_string(transfer.size);
}

// The messages end in a blank meant for the error box's period rule; within a list it goes.
std::string trimmed(std::string text)
{
    // The empty test comes first because back() needs a character: a text of blanks alone shrinks
    // to nothing.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

std::string sendErrorMessage(const SendError& error)
{
    using Kind = SendError::Kind;
    const std::string file = "ファイル " + error.path();
    const std::string& destination = error.destination();
    const std::string progress = progressText(error.transfer());
    // The client sets EDESTADDRREQ for a host text that gives no address.
    const std::string text = error.error() == EDESTADDRREQ ? "ホスト名からアドレスが得られません"
                                                           : systemErrorText(error.error());
    switch (error.kind()) {
    case Kind::NameConnect:
        return file + " は送れません。 送信先 " + destination + " に接続できません。 " + text + " ";
    case Kind::ContentConnect:
        return file + " の内容を送れません。 名前を送った後、送信先 " + destination +
               " に接続できません。 " + text + " ";
    case Kind::NameSend:
        return file + " は送れません。 送信先 " + destination + " への接続が切れました。 " + text +
               " ";
    case Kind::ContentSend:
        // A timeout is told as a transfer that makes no headway, without the system's text; any
        // other error keeps that text as the reason.
        if (error.error() == ETIMEDOUT)
            return file + " の送信が進まないため中止しました (" + progress + " バイト送信済み) ";
        return file + " の送信が途中で止まりました (" + progress + " バイト)。 " + text + " ";
    case Kind::Read:
        return file + " は読めません (" + progress + " バイト送信済み)。 " + text + " ";
    case Kind::Cancelled:
        return file + " の送信を中止しました (" + progress + " バイト送信済み) ";
    case Kind::NotStored:
        return file + " は送信先 " + destination + " で保存されませんでした (" + progress +
               " バイト送信済み)。 " + text + " ";
    // No progress figure here, as none of the content was sent.
    case Kind::NameRefused:
        return file + " は送信先 " + destination +
               " で保存されませんでした (名前が受け付けられず、内容は送っていません)。 " + text +
               " ";
    case Kind::Changed:
        return file + " が送信中に変更されたため中止しました (" + progress + " バイト送信済み) ";
    }
    // Reached only by a kind outside the cases above.
    return file + " は送れません ";
}

std::string failureMessage(const std::exception_ptr& failure)
{
    try {
        // Needs a non-null pointer. Something thrown that is not a std::exception passes through
        // to the caller.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return errorMessage(error);
    }
}

std::string dropSummaryMessage(const DropOutcome& outcome)
{
    std::string text = std::to_string(outcome.count) + " 件中 " +
                       std::to_string(outcome.filesSent) + " 件を送信しました";
    // Each line brings its own newline in front, so the text never ends in one, and with nothing
    // skipped or left out the count stands alone.
    for (const SkippedFile& skipped : outcome.skipped)
        text += "\n" + trimmed(failureMessage(skipped.reason));
    for (const SkippedEntry& entry : outcome.leftOut)
        text += "\n" + leftOutMessage(entry);
    return text;
}

std::string leftOutMessage(const SkippedEntry& entry)
{
    using Reason = SkippedEntry::Reason;
    std::string why;
    switch (entry.reason) {
    case Reason::LinkOutside:
        why = "フォルダの外を指すシンボリックリンクです";
        break;
    case Reason::LinkLoop:
        why = "それを含むフォルダを指すシンボリックリンクです";
        break;
    // The only reason for which entry.error is read.
    case Reason::Unreadable:
        why = "読めません。 " + systemErrorText(entry.error);
        break;
    case Reason::Special:
        why = "ファイルでもフォルダでもありません (ソケット、FIFO、デバイス)";
        break;
    case Reason::NameNotUtf8:
        why = "名前が UTF-8 ではありません";
        break;
    }
    return entry.path + " は送っていません: " + why;
}

std::string replaceQuestionMessage(const std::vector<std::string>& names)
{
    // This newline and the one before the first name leave an empty line between the question and
    // the list.
    std::string text = "送れない文字を _ に置き換えて送りますか?\n";
    for (const std::string& name : names)
        text += "\n" + name;
    return text;
}

} // namespace vantrope
