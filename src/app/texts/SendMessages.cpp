/*
 * Words what became of a send: errors of a single file, the summary of a drop, entries a folder
 * left out, the tray message for a complete drop and the question about names that need replacing.
 * dropSummaryMessage joins most of these, adding failureMessage and leftOutMessage lines, or the
 * link's own list where the receiver answered for each file. otherStoredName and storedFileText
 * work as a pair, the first giving an empty string where the second should show the plain name.
 * Sentences are built as QString for translation and mostly returned as UTF-8 std::string.
 */
#include "app/texts/SendMessages.h"

#include "app/engine/TransferService.h"
#include "app/texts/ErrorMessages.h"
#include "app/texts/MessageTexts.h"
#include "platform/SystemError.h"
#include "transfer/PrintableText.h"

#include <QCoreApplication>
#include <QString>

#include <cerrno>

namespace vantrope {

namespace {

// Only converts from UTF-8. Unlike the function of the same name in ReceiveMessages.cpp it does
// not call printableText, so a caller that wants that does it first, as linkProblemText does for
// the reason.
QString shown(const std::string& text)
{
    return QString::fromStdString(text);
}

// What has gone out against the whole size, for the sentences about a transfer whose content had
// begun.
QString progressText(const FileTransfer& transfer)
{
    return QCoreApplication::translate("SendMessages", "%1 / %2")
        .arg(dataSizeText(transfer.bytes), dataSizeText(transfer.size));
}

// Picks the sentence by the stage at which the send ended. The system's error text is left out
// where the sentence itself tells the cause: Cancelled, Changed and a ContentSend that timed out.
QString sendErrorText(const SendError& error)
{
    using Kind = SendError::Kind;
    const QString file = shown(error.path());
    const QString destination = shown(error.destination());
    const QString progress = progressText(error.transfer());
    // The client sets EDESTADDRREQ for a host text that gives no address.
    const QString text =
        error.error() == EDESTADDRREQ
            ? QCoreApplication::translate("SendMessages", "ホスト名からアドレスが得られません")
            : shown(systemErrorText(error.error()));
    switch (error.kind()) {
    case Kind::NameConnect:
        return QCoreApplication::translate(
                   "SendMessages", "ファイル %1 は送れません。送信先 %2 に接続できません。%3")
            .arg(file, destination, text);
    case Kind::ContentConnect:
        return QCoreApplication::translate("SendMessages",
                                           "ファイル %1 の内容を送れません。名前を送った後、送信先 "
                                           "%2 に接続できません。%3")
            .arg(file, destination, text);
    case Kind::NameSend:
        return QCoreApplication::translate(
                   "SendMessages", "ファイル %1 は送れません。送信先 %2 への接続が切れました。%3")
            .arg(file, destination, text);
    // ETIMEDOUT gets a sentence of its own saying that the transfer made no progress; any other
    // error here is reported as a stop, with the system's text.
    case Kind::ContentSend:
        if (error.error() == ETIMEDOUT)
            return QCoreApplication::translate(
                       "SendMessages", "ファイル %1 の送信が進まないため中止しました (%2 送信済み)")
                .arg(file, progress);
        return QCoreApplication::translate("SendMessages",
                                           "ファイル %1 の送信が途中で止まりました (%2)。%3")
            .arg(file, progress, text);
    case Kind::Read:
        return QCoreApplication::translate("SendMessages",
                                           "ファイル %1 は読めません (%2 送信済み)。%3")
            .arg(file, progress, text);
    case Kind::Cancelled:
        return QCoreApplication::translate("SendMessages",
                                           "ファイル %1 の送信を中止しました (%2 送信済み)")
            .arg(file, progress);
    case Kind::NotStored:
        return QCoreApplication::translate(
                   "SendMessages",
                   "ファイル %1 は送信先 %2 で保存されませんでした (%3 送信済み)。%4")
            .arg(file, destination, progress, text);
    // No progress is shown, since the content was never sent.
    case Kind::NameRefused:
        return QCoreApplication::translate("SendMessages",
                                           "ファイル %1 は送信先 %2 で保存されませんでした "
                                           "(名前が受け付けられず、内容は送っていません)。%3")
            .arg(file, destination, text);
    case Kind::Changed:
        return QCoreApplication::translate(
                   "SendMessages", "ファイル %1 が送信中に変更されたため中止しました (%2 送信済み)")
            .arg(file, progress);
    }
    // For a kind that matches no case above; it names the file but gives no cause.
    return QCoreApplication::translate("SendMessages", "ファイル %1 は送れません").arg(file);
}

// 「a.txt は desk に受け付けられませんでした: REASON」, or of a file it took and did not store,
// 「a.txt は desk で保存されませんでした: REASON」; the reason is the peer's own words. A file
// whose answer the broken link never brought may have been stored all the same.
std::string linkProblemText(const LinkSendOutcome& file, const std::string& peer)
{
    QString text;
    // Refused is tested first, so code counts only for a file that was not refused. The code
    // "link" marks an answer that never came, which must not be worded as a failure to store.
    if (file.status == LinkSendOutcome::Status::Refused)
        text =
            QCoreApplication::translate("SendMessages", "%1 は %2 に受け付けられませんでした: %3");
    else if (file.code == "link")
        text = QCoreApplication::translate("SendMessages",
                                           "%1 が %2 で保存されたかは確かめられませんでした: %3");
    else
        text = QCoreApplication::translate("SendMessages", "%1 は %2 で保存されませんでした: %3");
    // A single arg call for the three values, so a % followed by a digit in a name or in the
    // peer's reason is not taken for a marker.
    return text.arg(shown(file.name), shown(peer), shown(printableText(file.reason, 200)))
        .toStdString();
}

// The link's files after the summary's first line: those stored, then those that were not.
std::string linkFilesText(const DropOutcome& outcome)
{
    std::vector<std::string> stored;
    std::vector<std::string> problems;
    for (const LinkSendOutcome& file : outcome.linkFiles) {
        if (file.status == LinkSendOutcome::Status::Stored)
            stored.push_back(storedFileText(file.name, otherStoredName(file)));
        else
            problems.push_back(linkProblemText(file, printableText(outcome.linkPeer, 200)));
    }
    std::string text;
    // nameLines limits each list on its own, so many stored files cannot push the problems out of
    // the message. An empty list is skipped, as it would leave a blank line.
    for (const auto* lines : {&stored, &problems})
        if (!lines->empty())
            text += "\n" + nameLines(*lines, kListedLinkFiles).toStdString();
    return text;
}

} // namespace

std::string sendErrorMessage(const SendError& error)
{
    return sendErrorText(error).toStdString();
}

// An exception_ptr can be looked into only by throwing it again. failure must not be null, and an
// exception that does not derive from std::exception passes on to the caller.
std::string failureMessage(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return errorMessage(error);
    }
}

std::string dropSummaryMessage(const DropOutcome& outcome)
{
    const int count = static_cast<int>(outcome.count);
    // translate fills %n with the count of all files; %1 is left for the number sent.
    std::string text =
        QCoreApplication::translate("SendMessages", "%n 件中 %1 件を送信しました", nullptr, count)
            .arg(outcome.filesSent)
            .toStdString();
    // The receiver's answers take the place of everything below, so skipped files, left out
    // entries and the note about waiting are not added in this case.
    if (!outcome.linkFiles.empty())
        return text + linkFilesText(outcome);
    for (const SkippedFile& skipped : outcome.skipped)
        text += "\n" + failureMessage(skipped.reason);
    for (const SkippedEntry& entry : outcome.leftOut)
        text += "\n" + leftOutMessage(entry);
    // Zero means no wait was given up. The count is in milliseconds and the whole division drops
    // the rest, so 2500 is shown as 2 seconds.
    if (outcome.gaveUpWaitingAfter.count() > 0)
        text += "\n" + QCoreApplication::translate(
                           "SendMessages", "この端末からの別の送信が %1 秒間進まなかったため、"
                                           "その終わりを待たずに送信しました")
                           .arg(outcome.gaveUpWaitingAfter.count() / 1000)
                           .toStdString();
    return text;
}

// Only the last part of the sent name is compared. photos/sub/a.txt stored as a.txt gives an empty
// string; stored as a_1.txt it gives a_1.txt. A name without a slash is compared whole.
std::string otherStoredName(const LinkSendOutcome& file)
{
    // A folder's file goes out as FOLDER/sub/NAME and is stored as a name in its folder.
    const std::size_t slash = file.name.rfind('/');
    const std::string bare = slash == std::string::npos ? file.name : file.name.substr(slash + 1);
    return file.storedAs == bare ? std::string() : file.storedAs;
}

// An empty storedAs stands for a kept name, which is what otherStoredName returns for one.
std::string storedFileText(const std::string& name, const std::string& storedAs)
{
    if (storedAs.empty())
        return name;
    return QCoreApplication::translate("SendMessages", "%1 (%2 として保存されました)")
        .arg(shown(name), shown(storedAs))
        .toStdString();
}

std::string leftOutMessage(const SkippedEntry& entry)
{
    using Reason = SkippedEntry::Reason;
    // Stays empty for a reason that matches no case, and the line then ends after the colon.
    QString why;
    switch (entry.reason) {
    case Reason::LinkOutside:
        why =
            QCoreApplication::translate("SendMessages", "フォルダの外を指すシンボリックリンクです");
        break;
    case Reason::LinkLoop:
        why = QCoreApplication::translate("SendMessages",
                                          "それを含むフォルダを指すシンボリックリンクです");
        break;
    // The one reason that comes with a system error; entry.error is not read for the others.
    case Reason::Unreadable:
        why = QCoreApplication::translate("SendMessages", "読めません。%1")
                  .arg(shown(systemErrorText(entry.error)));
        break;
    case Reason::Special:
        why = QCoreApplication::translate(
            "SendMessages", "ファイルでもフォルダでもありません (ソケット、FIFO、デバイス)");
        break;
    case Reason::NameNotUtf8:
        why = QCoreApplication::translate("SendMessages", "名前が UTF-8 ではありません");
        break;
    }
    return QCoreApplication::translate("SendMessages", "%1 は送っていません: %2")
        .arg(shown(entry.path), why)
        .toStdString();
}

TrayMessage sentDropMessage(const SentDrop& drop)
{
    const auto count = static_cast<int>(drop.names.size());
    // %n is filled here, while %1 and %2 stay in the title until the arg call below.
    const QString title = QCoreApplication::translate(
        "SendMessages", "%1 に %n 件 (%2) を送信しました", nullptr, count);
    TrayMessage message;
    // The destination stands in where the drop has no peer name.
    message.title = title.arg(QString::fromStdString(printableText(
                                  drop.peerName.empty() ? drop.destination : drop.peerName)),
                              dataSizeText(drop.bytes));
    // A copy, because drop is const and the names are changed below. storedAs belongs to names by
    // index but may be shorter: with three names and one entry, the last two stay as they were
    // sent.
    std::vector<std::string> names = drop.names;
    for (std::size_t i = 0; i < names.size() && i < drop.storedAs.size(); ++i)
        names[i] = storedFileText(names[i], drop.storedAs[i]);
    message.text = nameLines(names, kListedSentNames);
    message.since = drop.startedAt;
    return message;
}

std::string replaceQuestionMessage(const std::vector<std::string>& names)
{
    // This line break and the one in front of each name leave a blank line between the question
    // and the list.
    std::string text =
        QCoreApplication::translate("SendMessages", "送れない文字を _ に置き換えて送りますか?")
            .toStdString() +
        "\n";
    // Lists every name, without the limit that nameLines sets for the other messages.
    for (const std::string& name : names)
        text += "\n" + name;
    return text;
}

} // namespace vantrope
