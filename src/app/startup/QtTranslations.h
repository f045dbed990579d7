#pragma once

#include "config/Options.h"

class QCoreApplication;
class QTranslator;

namespace vantrope {

// Loads Qt's own texts (file dialogs, standard buttons, edit menus) in the language into the
// application. Returns the installed translator, owned by the application (deleting it takes
// the texts out again), or null for English, which is Qt's own language, and when the
// translation files are not installed.
QTranslator* installQtTranslations(QCoreApplication& app, Language language);

} // namespace vantrope
