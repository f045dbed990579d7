#pragma once

class QCoreApplication;
class QTranslator;

namespace vantrope {

// Loads Qt's own Japanese texts (file dialogs, standard buttons, edit menus) into the
// application. Returns the installed translator, owned by the application (deleting it takes
// the texts out again), or null when the translation files are not installed.
QTranslator* installQtTranslations(QCoreApplication& app);

} // namespace vantrope
