#include "app/startup/ProgramLanguage.h"

#include "app/startup/QtTranslations.h"
#include "config/SettingsStore.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstdio>

namespace vantrope {

Language chooseLanguage(Language setting, const QLocale& locale)
{
    if (setting != Language::Auto)
        return setting;
    const QLocale::Language language = locale.language();
    return language == QLocale::Japanese || language == QLocale::C ? Language::Japanese
                                                                   : Language::English;
}

Language startUpLanguage()
{
    Language setting = Language::Auto;
    try {
        setting = SettingsStore().loadLanguage();
    } catch (const SettingsError&) {
        // Told when the settings are read for listening, in the language chosen here.
    }
    return chooseLanguage(setting);
}

void speakLanguage(QCoreApplication& app, Language language)
{
    // Japanese is the language of the sources: only other languages need the program's texts.
    if (language == Language::English) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QStringLiteral(":/i18n/vantrope_en.qm"))) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
            std::fputs("vantrope: the English texts are missing from this build; the program "
                       "speaks Japanese\n",
                       stderr);
        }
    }
    installQtTranslations(app, language);
    // glibc's Japanese texts need a Japanese locale on the system; without one, and for English,
    // the C library's own English texts stand.
    if (language != Language::Japanese || !setSystemErrorLocale("ja_JP.UTF-8"))
        setSystemErrorLocale("C");
}

} // namespace vantrope
