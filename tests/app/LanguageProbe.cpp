// Starts the program's language as the program does, builds the main window and prints what a
// user would read, one "what=text" line each, for LanguageTest to compare.
#include "app/ErrorDisplay.h"
#include "app/ErrorMessages.h"
#include "app/MainWindow.h"
#include "app/ProgramLanguage.h"
#include "app/TransferService.h"
#include "app/settings/SettingsModel.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringList>

#include <cerrno>
#include <cstdio>

namespace {

void print(const char* what, const QString& text)
{
    std::printf("%s=%s\n", what, text.toUtf8().constData());
}

QString texts(const QList<QAction*>& actions)
{
    QStringList list;
    for (const QAction* action : actions)
        list << action->text();
    return list.join(QLatin1Char('|'));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const vantrope::Language language = vantrope::startUpLanguage();
    vantrope::speakLanguage(app, language);
    print("language",
          language == vantrope::Language::Japanese ? QStringLiteral("ja") : QStringLiteral("en"));
    vantrope::setMessageBoxSeam(
        [](QMessageBox::Icon, const QString&, const QString& text) { print("box", text); });

    vantrope::SettingsModel settings;
    vantrope::TransferService transfers(settings);
    vantrope::MainWindow window(transfers, settings);
    print("menuBar", texts(window.menuBar()->actions()));
    print("fileMenu", texts(window.menuBar()->actions().front()->menu()->actions()));
    print("viewMenu", texts(window.menuBar()->actions().at(1)->menu()->actions()));
    const auto* trayMenu = window.findChild<QMenu*>(QStringLiteral("trayMenu"));
    print("trayMenu", trayMenu ? texts(trayMenu->actions()) : QString());
    print("sendError", QString::fromStdString(vantrope::errorMessage(
                           vantrope::FileOpenError("/nowhere/report.pdf", ENOENT))));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    print("qtButton", buttons.button(QDialogButtonBox::Cancel)->text());
    std::fflush(stdout);
    return 0;
}
