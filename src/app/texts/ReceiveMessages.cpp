/*
 * Turns a ReceiveProblem into words for the user. receiveProblemMessage picks the title and the
 * line by kind and sets the reason into that line, while receiveReasonText gives the reason alone;
 * both take it from reasonText, so the message and the history word it alike. Which other fields
 * are read depends on the kind and the reason, among them seconds, connections, bytes, the
 * reserves, keptAs and detail. File names and peer texts pass through shown before they go into a
 * sentence.
 */
#include "app/texts/ReceiveMessages.h"

#include "app/texts/MessageTexts.h"
#include "platform/IniFile.h"
#include "transfer/PrintableText.h"

#include <QCoreApplication>
#include <QLocale>

namespace vantrope {

namespace {

// printableText has to work on the std::string, so it runs before the conversion to QString. Used
// for the name, the peer, keptAs and those details that name a folder or a peer.
QString shown(const std::string& peerText)
{
    return QString::fromStdString(printableText(peerText));
}

// The texts have no closing full stop, because the callers set them after a colon or inside
// brackets. A new reason should keep to that.
QString reasonText(const ReceiveProblem& problem)
{
    using Reason = ReceiveProblem::Reason;
    const QString detail = QString::fromStdString(problem.detail);
    switch (problem.reason) {
    // translate fills %n from its last argument, which also picks the plural form in a
    // translation; nullptr means no disambiguation. With seconds at 30 the text starts with 30 秒間.
    case Reason::TimedOut:
        return QCoreApplication::translate("ReceiveMessages", "%n 秒間データが届きませんでした",
                                           nullptr, problem.seconds);
    case Reason::NameTooSlow:
        return QCoreApplication::translate("ReceiveMessages",
                                           "接続から %n 秒以内にファイル名が届きませんでした",
                                           nullptr, problem.seconds);
    case Reason::ConnectionLost:
        return QCoreApplication::translate("ReceiveMessages", "接続が切れました: %1").arg(detail);
    case Reason::Stopped:
        return QCoreApplication::translate("ReceiveMessages", "受信を停止しました");
    case Reason::WriteFailed:
        return QCoreApplication::translate("ReceiveMessages", "書き込めません: %1").arg(detail);
    case Reason::CannotStore:
        return QCoreApplication::translate("ReceiveMessages", "ファイル名を付けられません: %1")
            .arg(detail);
    case Reason::NotBareName:
        return QCoreApplication::translate("ReceiveMessages", "ファイル名として使えません");
    case Reason::NameTooLong:
        return QCoreApplication::translate("ReceiveMessages", "ファイル名が長すぎます");
    case Reason::CannotCreate:
        return QCoreApplication::translate("ReceiveMessages", "ファイルを作成できません: %1")
            .arg(detail);
    case Reason::SaveFolderUnusable:
        // The folder may be just the readable beginning of a longer setting. The text then names
        // the limit, IniFile::kMaxValueBytes, because a user who is told only that the folder does
        // not exist could not tell why the path ends early.
        if (saveFolderMayBeCut(problem.detail))
            return QCoreApplication::translate(
                       "ReceiveMessages",
                       "保存先フォルダの設定 (LocalDir) が設定ファイルから読める %1 バイトに達して"
                       "いて、それより長い分は切れています。\"%2\" は存在するフォルダではない"
                       "ため、どのファイルも受信を拒否します")
                .arg(QString::number(IniFile::kMaxValueBytes), shown(problem.detail));
        return QCoreApplication::translate(
                   "ReceiveMessages",
                   "保存先フォルダ \"%1\" が存在するフォルダの絶対パスではありません")
            .arg(shown(problem.detail));
    case Reason::NoContent:
        return QCoreApplication::translate("ReceiveMessages", "%n 秒以内に内容が届きませんでした",
                                           nullptr, problem.seconds);
    // The name goes into the reason here because the line for ContentDiscarded shows the peer and
    // the size but no file name.
    case Reason::RefusedName:
        return QCoreApplication::translate("ReceiveMessages",
                                           "拒否したファイル名 \"%1\" の内容です")
            .arg(shown(problem.name));
    case Reason::LeftBehind:
        return QCoreApplication::translate("ReceiveMessages", "途中で終了した受信の残りです");
    case Reason::BelowReserve:
        return QCoreApplication::translate("ReceiveMessages",
                                           "空き容量がディスクの予約 %1 を下回っています")
            .arg(QString::fromStdString(reserveText(problem.reserveBytes)));
    case Reason::ReserveReached:
        return QCoreApplication::translate("ReceiveMessages", "ディスクの予約 %1 に達しました")
            .arg(QString::fromStdString(reserveText(problem.reserveBytes)));
    // This reserve is a number of files, not of bytes, so QLocale formats it with the user's digit
    // grouping and reserveText is not used.
    case Reason::BelowInodeReserve:
        return QCoreApplication::translate(
                   "ReceiveMessages",
                   "作成できるファイルの数 (空き iノード) が予約の %1 個を下回っています")
            .arg(QLocale().toString(problem.reserveInodes));
    // detail holds the paired peer whose address the sender uses, not an error text, and so goes
    // through shown.
    case Reason::PlainFromPairedAddress:
        return QCoreApplication::translate(
                   "ReceiveMessages",
                   "ペアリングしていない送信元が、ペアリング済みの \"%1\" のアドレスを使っています")
            .arg(shown(problem.detail));
    case Reason::PairedOnly:
        return QCoreApplication::translate("ReceiveMessages",
                                           "ペアリング済みの相手からのみ受信します");
    case Reason::NotPaired:
        return QCoreApplication::translate(
            "ReceiveMessages", "ペアリングしていない相手です (ペアリングを受け付けていません)");
    case Reason::PairingBusy:
        return QCoreApplication::translate("ReceiveMessages", "別のペアリング要求を処理中です");
    case Reason::PairingTooSoon:
        return QCoreApplication::translate("ReceiveMessages",
                                           "同じ相手からのペアリング要求は %n 秒に 1 回までです",
                                           nullptr, problem.seconds);
    case Reason::TooManyHandshakes:
        return QCoreApplication::translate("ReceiveMessages",
                                           "TLS の接続処理がすでに %n 件進行中です", nullptr,
                                           problem.connections);
    case Reason::TlsFailed:
        return QCoreApplication::translate("ReceiveMessages", "TLS の接続に失敗しました: %1")
            .arg(detail);
    }
    // The switch has no default, so a compiler can warn about a Reason that has no text. A value
    // that matches no case gives an empty string.
    return {};
}

} // namespace

QString receiveReasonText(const ReceiveProblem& problem)
{
    return reasonText(problem);
}

// Whoever fills a ReceiveProblem has to set the fields that its kind and its reason read: bytes
// for ContentDiscarded, Incomplete and LeftoverRemoved, connections for Unserved, and so on.
ReceiveMessage receiveProblemMessage(const ReceiveProblem& problem)
{
    using Kind = ReceiveProblem::Kind;
    const QString name = shown(problem.name);
    const QString peer = shown(problem.peer);
    // Worked out before the switch because each kind below puts it into its text.
    const QString reason = reasonText(problem);
    switch (problem.kind) {
    case Kind::NameRefused:
        // The three values go in with one arg call, in a single pass. A file name such as a%3.txt
        // therefore keeps its %3 and does not get the reason in its middle.
        return {QCoreApplication::translate("ReceiveMessages", "受信を拒否しました"),
                QCoreApplication::translate("ReceiveMessages", "%1 からのファイル名 \"%2\": %3")
                    .arg(peer, name, reason)};
    // There is no file name to show, as it did not arrive. The line is only values and a colon, so
    // it needs no translation.
    case Kind::NameBroken:
        return {QCoreApplication::translate("ReceiveMessages", "ファイル名を受信できませんでした"),
                QStringLiteral("%1: %2").arg(peer, reason)};
    case Kind::NameDropped:
        return {QCoreApplication::translate("ReceiveMessages", "ファイルの内容が届きませんでした"),
                QCoreApplication::translate("ReceiveMessages", "%1 からの %2: %3")
                    .arg(peer, name, reason)};
    case Kind::ContentDiscarded:
        return {QCoreApplication::translate("ReceiveMessages", "受信データを破棄しました"),
                QCoreApplication::translate("ReceiveMessages", "%1 からの %2: %3")
                    .arg(peer, dataSizeText(problem.bytes), reason)};
    // translate fills %n before arg runs, which leaves %1 for the peer and %2 for the reason.
    // Three connections read as PEER からの 3 件: REASON.
    case Kind::Unserved:
        return {QCoreApplication::translate("ReceiveMessages", "受信できなかった接続を閉じました"),
                QCoreApplication::translate("ReceiveMessages", "%1 からの %n 件: %2", nullptr,
                                            problem.connections)
                    .arg(peer, reason)};
    case Kind::Incomplete:
        // An empty keptAs means nothing was kept, so the bytes are reported as lost; otherwise the
        // text says under what name they remain.
        if (problem.keptAs.empty())
            return {QCoreApplication::translate("ReceiveMessages", "受信が完了しませんでした"),
                    QCoreApplication::translate("ReceiveMessages", "%1: %2 を失いました（%3）")
                        .arg(name, dataSizeText(problem.bytes), reason)};
        return {QCoreApplication::translate("ReceiveMessages", "受信が完了しませんでした"),
                QCoreApplication::translate("ReceiveMessages", "%1: %2 を %3 に残しました（%4）")
                    .arg(name, dataSizeText(problem.bytes), shown(problem.keptAs), reason)};
    case Kind::ConnectionRefused:
        return {QCoreApplication::translate("ReceiveMessages", "接続を拒否しました"),
                QStringLiteral("%1: %2").arg(peer, reason)};
    // The line begins with detail, where other kinds have the peer or the file name: it tells
    // where the temporary file was.
    case Kind::LeftoverRemoved:
        return {QCoreApplication::translate("ReceiveMessages", "一時ファイルを削除しました"),
                QCoreApplication::translate("ReceiveMessages", "%1 の %2: %3（%4）")
                    .arg(shown(problem.detail), name, dataSizeText(problem.bytes), reason)};
    }
    // Reached only by a value that matches no kind above; title and text are then both empty.
    return {};
}

} // namespace vantrope
