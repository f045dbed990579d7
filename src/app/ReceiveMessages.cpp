/*
 * Turns a ReceiveProblem into Japanese text for the user. The kind chooses the title and the
 * sentence, and the reason supplies the explanation placed at its end. receiveReasonText() gives
 * out that explanation alone, so both entry points word a reason alike. Which fields of the
 * problem are read depends on its kind and reason.
 */
#include "app/ReceiveMessages.h"

#include "transfer/PrintableText.h"

namespace vantrope {

namespace {

// Used for names, hosts and similar text that came from outside, which passes through
// printableText() before it is put into a sentence.
QString shown(const std::string& peerText)
{
    return QString::fromStdString(printableText(peerText));
}

// Only some reasons use seconds, detail, name or reserveBytes; whoever reports a problem must fill
// in those its reason reads here, or the text shows a default value.
QString reasonText(const ReceiveProblem& problem)
{
    using Reason = ReceiveProblem::Reason;
    const QString detail = QString::fromStdString(problem.detail);
    // Has no default label, so that compilers which check enum switches can point out a newly
    // added reason. A value outside the list ends in the empty text below.
    switch (problem.reason) {
    case Reason::TimedOut:
        return QStringLiteral("%1 秒間データが届きませんでした").arg(problem.seconds);
    case Reason::NameTooSlow:
        return QStringLiteral("接続から %1 秒以内にファイル名が届きませんでした")
            .arg(problem.seconds);
    case Reason::ConnectionLost:
        return QStringLiteral("接続が切れました: %1").arg(detail);
    case Reason::Stopped:
        return QStringLiteral("受信を停止しました");
    case Reason::WriteFailed:
        return QStringLiteral("書き込めません: %1").arg(detail);
    case Reason::CannotStore:
        return QStringLiteral("ファイル名を付けられません: %1").arg(detail);
    case Reason::NotBareName:
        return QStringLiteral("ファイル名として使えません");
    case Reason::NameTooLong:
        return QStringLiteral("ファイル名が長すぎます");
    case Reason::CannotCreate:
        return QStringLiteral("ファイルを作成できません: %1").arg(detail);
    case Reason::SaveFolderUnusable:
        return QStringLiteral("保存先フォルダ \"%1\" が存在するフォルダの絶対パスではありません")
            .arg(shown(problem.detail));
    case Reason::NoContent:
        return QStringLiteral("%1 秒以内に内容が届きませんでした").arg(problem.seconds);
    case Reason::RefusedName:
        // The explanation names the refused file itself, as the ContentDiscarded sentence has only
        // the peer and the byte count.
        return QStringLiteral("拒否したファイル名 \"%1\" の内容です").arg(shown(problem.name));
    case Reason::LeftBehind:
        return QStringLiteral("途中で終了した受信の残りです");
    case Reason::BelowReserve:
        return QStringLiteral("空き容量がディスクの予約 %1 を下回っています")
            .arg(QString::fromStdString(reserveText(problem.reserveBytes)));
    case Reason::ReserveReached:
        return QStringLiteral("ディスクの予約 %1 に達しました")
            .arg(QString::fromStdString(reserveText(problem.reserveBytes)));
    }
    return {};
}

} // namespace

QString receiveReasonText(const ReceiveProblem& problem)
{
    return reasonText(problem);
}

ReceiveMessage receiveProblemMessage(const ReceiveProblem& problem)
{
    using Kind = ReceiveProblem::Kind;
    const QString name = shown(problem.name);
    const QString peer = shown(problem.peer);
    const QString reason = reasonText(problem);
    // The title and the sentence are chosen together, so a new kind needs both. An unlisted value
    // gives an empty message.
    switch (problem.kind) {
    case Kind::NameRefused:
        return {QStringLiteral("受信を拒否しました"),
                QStringLiteral("%1 からのファイル名 \"%2\": %3").arg(peer, name, reason)};
    case Kind::NameBroken:
        // The name never arrived whole, so the sentence leaves it out and identifies the transfer
        // by its peer.
        return {QStringLiteral("ファイル名を受信できませんでした"),
                QStringLiteral("%1: %2").arg(peer, reason)};
    case Kind::NameDropped:
        return {QStringLiteral("ファイルの内容が届きませんでした"),
                QStringLiteral("%1 からの %2: %3").arg(peer, name, reason)};
    case Kind::ContentDiscarded:
        return {QStringLiteral("受信データを破棄しました"),
                QStringLiteral("%1 からの %2 バイト: %3").arg(peer).arg(problem.bytes).arg(reason)};
    case Kind::Unserved:
        return {
            QStringLiteral("受信できなかった接続を閉じました"),
            QStringLiteral("%1 からの %2 件: %3").arg(peer).arg(problem.connections).arg(reason)};
    case Kind::Incomplete:
        // An empty keptAs means that nothing was saved. With "a.txt" and 500 bytes the text then
        // says that 500 bytes were lost; otherwise it says under which name they were kept.
        if (problem.keptAs.empty())
            return {QStringLiteral("受信が完了しませんでした"),
                    QStringLiteral("%1: %2 バイトを失いました（%3）")
                        .arg(name)
                        .arg(problem.bytes)
                        .arg(reason)};
        return {QStringLiteral("受信が完了しませんでした"),
                QStringLiteral("%1: %2 バイトを %3 に残しました（%4）")
                    .arg(name)
                    .arg(problem.bytes)
                    .arg(shown(problem.keptAs), reason)};
    case Kind::LeftoverRemoved:
        // Here detail takes the first place in the sentence, before the name, instead of
        // explaining an error.
        return {QStringLiteral("一時ファイルを削除しました"),
                QStringLiteral("%1 の %2: %3 バイト（%4）")
                    .arg(shown(problem.detail), name)
                    .arg(problem.bytes)
                    .arg(reason)};
    }
    return {};
}

} // namespace vantrope
