#include "app/texts/MessageTexts.h"

#include "transfer/PrintableText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace vantrope {

QString dataSizeText(long long bytes)
{
    // Qt words a count below a kilobyte as "bytes" in some locales and not in others.
    if (bytes < 1000)
        return QCoreApplication::translate("MessageTexts", "%1 B").arg(bytes);
    // The C locale's digits in both languages, whatever the desktop's own locale.
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString nameLines(const std::vector<std::string>& names, int listed)
{
    const auto count = static_cast<int>(names.size());
    QStringList lines;
    for (int i = 0; i < count && i < listed; ++i)
        lines << QString::fromStdString(printableText(names[static_cast<std::size_t>(i)]));
    if (count > listed)
        lines << QCoreApplication::translate("MessageTexts", "ほか %n 件", nullptr, count - listed);
    return lines.join(QLatin1Char('\n'));
}

} // namespace vantrope
