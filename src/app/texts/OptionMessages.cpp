/*
 * Words the messages about receive options: values that cannot be used, and senders that were
 * turned away. optionProblemsMessage returns a title and a body with one line per problem, each
 * ending in what optionAllowedText says for its key. The sender texts cover the refusal, the hint
 * that a click can allow the sender, and the question that follows.
 */
#include "app/texts/OptionMessages.h"

#include "transfer/PrintableText.h"

#include <QCoreApplication>
#include <QStringList>

namespace vantrope {

namespace {

QString printable(const std::string& text)
{
    return QString::fromStdString(printableText(text));
}

} // namespace

QString optionAllowedText(const std::string& key)
{
    if (key == "AllowFrom")
        return QCoreApplication::translate(
            "OptionMessages", "IPv4・IPv6 のアドレス、CIDR の範囲 (192.168.1.0/24 など) または"
                              "名前解決できるホスト名を、カンマで区切って指定します");
    if (key == "Collision")
        return QCoreApplication::translate("OptionMessages",
                                           "replace (置き換える) または keep (両方残す) です");
    if (key == "ReserveMiB")
        return QCoreApplication::translate("OptionMessages",
                                           "0 (予約しない) から 1073741824 までの整数 (MiB) です");
    if (key == "Language")
        return QCoreApplication::translate(
            "OptionMessages", "ja (日本語)、en (英語) または auto (ロケールに従う) です");
    // Reached by every key not named above, so an option that takes other values than 1 and 0
    // needs its own branch.
    return QCoreApplication::translate("OptionMessages", "1 または 0 です");
}

OptionProblemsMessage optionProblemsMessage(const std::vector<OptionProblem>& problems)
{
    QStringList lines;
    // A Collision value of "both" gives a line starting "Collision=both:", followed by the replace
    // or keep text. Key and value are escaped for display, but the lookup gets the key as it is,
    // since it compares exactly.
    for (const OptionProblem& problem : problems)
        lines << QCoreApplication::translate("OptionMessages", "%1=%2: 使える値は %3")
                     .arg(printable(problem.key), printable(problem.value),
                          optionAllowedText(problem.key));
    // A bad AllowFrom entry is left out, and the rest of the list still counts: never everyone.
    lines << QCoreApplication::translate(
        "OptionMessages", "読めない値は既定値として扱います (AllowFrom では、その項目を除きます)");
    return {QCoreApplication::translate("OptionMessages", "受信オプションに使えない値があります"),
            lines.join(QLatin1Char('\n'))};
}

QString senderRefusedText(const QString& address)
{
    return QCoreApplication::translate("OptionMessages",
                                       "%1 からの接続を拒否しました (許可されていない送信元)")
        .arg(address);
}

QString allowSenderHint()
{
    return QCoreApplication::translate("OptionMessages",
                                       "このメッセージをクリックすると、この送信元を許可できます");
}

QString allowSenderQuestion(const QString& address)
{
    return QCoreApplication::translate(
               "OptionMessages", "%1 からの受信を許可しますか?\n"
                                 "受信オプションの「許可する送信元」(AllowFrom) に追加されます。")
        .arg(address);
}

} // namespace vantrope
