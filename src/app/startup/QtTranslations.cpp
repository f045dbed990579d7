/*
 * Loads Qt's qtbase texts for Japanese from the Qt installation's translations folder and installs
 * them; any other language returns null without looking for a file.
 */
#include "app/startup/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vantrope {

QTranslator* installQtTranslations(QCoreApplication& app, Language language)
{
    if (language != Language::Japanese)
        return nullptr;
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Otherwise the application, as parent, would keep the unused object.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace vantrope
