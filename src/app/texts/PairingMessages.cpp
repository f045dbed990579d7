/*
 * Words the outcome of a pairing or an unpairing, and the reasons a pairing cannot start, as
 * Japanese sentences for the user. The functions keep no state and return one finished sentence;
 * pairingEndText gets its reason from reasonText for an end other than Paired. Each sentence goes
 * through the translation context PairingMessages, so a new one has to name that context too.
 */
#include "app/texts/PairingMessages.h"

#include <QCoreApplication>

namespace vantrope {

namespace {

QString reasonText(PairingEnd end)
{
    switch (end) {
    case PairingEnd::DeclinedByPeer:
        return QCoreApplication::translate("PairingMessages",
                                           "相手の端末でコードの一致が確認されませんでした");
    case PairingEnd::DeclinedHere:
        return QCoreApplication::translate("PairingMessages",
                                           "この端末でコードの一致が確認されませんでした");
    case PairingEnd::TimedOut:
        return QCoreApplication::translate("PairingMessages", "時間内に応答がありませんでした");
    case PairingEnd::NotTakingRequests:
        return QCoreApplication::translate("PairingMessages",
                                           "相手は今ペアリングを受け付けていません");
    case PairingEnd::CannotConnect:
        return QCoreApplication::translate("PairingMessages", "相手に接続できません");
    case PairingEnd::Cancelled:
        return QCoreApplication::translate("PairingMessages", "中止しました");
    // Takes the ends not listed above. Paired would land here as well, but pairingEndText handles
    // it before it asks for a reason.
    default:
        return QCoreApplication::translate("PairingMessages", "接続が途中で切れました");
    }
}

} // namespace

QString pairingEndText(const QString& peerName, PairingEnd end)
{
    if (end == PairingEnd::Paired)
        return QCoreApplication::translate("PairingMessages", "%1 とペアリングしました")
            .arg(peerName);
    // One arg call puts both values in, so a peer name that contains %2 stays as it is; with
    // chained calls the reason would also land inside the name.
    return QCoreApplication::translate("PairingMessages",
                                       "%1 とのペアリングは成立しませんでした: %2")
        .arg(peerName, reasonText(end));
}

QString pairingBusyText()
{
    return QCoreApplication::translate(
        "PairingMessages", "ほかのペアリングが進行中です。終わってからもう一度お試しください");
}

QString pairingUnavailableText(const QString& problem)
{
    return QCoreApplication::translate("PairingMessages",
                                       "この端末の鍵がないため、ペアリングできません: %1")
        .arg(problem);
}

QString unpairedText(const QString& peerName)
{
    return QCoreApplication::translate("PairingMessages", "%1 とのペアリングを解除しました")
        .arg(peerName);
}

QString unpairFailedText(const QString& peerName, const QString& problem)
{
    return QCoreApplication::translate("PairingMessages", "%1 とのペアリングを解除できません: %2")
        .arg(peerName, problem);
}

} // namespace vantrope
