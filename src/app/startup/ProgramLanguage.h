#pragma once

#include "config/Options.h"

#include <QLocale>

class QCoreApplication;

namespace vantrope {

// The language the program speaks: the setting, or for Auto, Japanese for a Japanese locale and
// for the C and POSIX locales (also when none is set), English for every other. Never Auto.
Language chooseLanguage(Language setting, const QLocale& locale = QLocale::system());

// The language for this start: the settings file's Language and the user's locale. A settings
// file that cannot be read counts as Auto; the start-up says why it cannot be read.
Language startUpLanguage();

// Makes the program, Qt's own dialogs and the system's error texts speak the language, from now
// on. Once, at start-up, before any window or box is made and before other threads run.
void speakLanguage(QCoreApplication& app, Language language);

} // namespace vantrope
