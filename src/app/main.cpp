#include "app/AboutDialog.h"
#include "app/ErrorDisplay.h"
#include "app/FirstStart.h"
#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "app/SettingsDialog.h"
#include "app/SingleInstance.h"
#include "app/TransferService.h"
#include "platform/DescriptorLimit.h"
#include "platform/ExecutablePath.h"

#include <QApplication>

int main(int argc, char** argv)
{
    vantrope::raiseDescriptorLimit();
    QApplication app(argc, argv);
    // The program lives in the tray: only closing the main window ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrope"));
    vantrope::installSettingsMessageBox();
    vantrope::installQtTranslations(app);

    // One copy per user and settings file: a second start shows the running copy's window.
    vantrope::SingleInstance instance(vantrope::SingleInstance::socketName());
    switch (instance.claim()) {
    case vantrope::SingleInstance::Claim::First:
        break;
    case vantrope::SingleInstance::Claim::HandedOver:
        return 0;
    case vantrope::SingleInstance::Claim::NoAnswer:
        vantrope::showMessageBox(
            QMessageBox::Critical, QString::fromStdString(vantrope::applicationTitle()),
            QStringLiteral("Vantrope は既に起動していますが、応答がありません"));
        return 1;
    }

    // The engine first: the windows show what it does, and it outlives them.
    vantrope::TransferService transfers;
    // Each window is complete, and the main window's start-up with any box it raised is over,
    // before the next one is made. The others are owned by the main window, so they never get a
    // taskbar entry of their own.
    vantrope::MainWindow window(transfers);
    QObject::connect(&window, &vantrope::MainWindow::closed, &app, &QCoreApplication::quit);
    // The dialogs are transient for the main window's native window, which a hidden window
    // only has once it is asked for.
    window.winId();
    vantrope::SettingsDialog settingsDialog(&window);
    settingsDialog.setMainWindow(&window);
    window.setSettingsDialog(&settingsDialog);
    vantrope::AboutDialog aboutDialog(&window);
    window.setAboutDialog(&aboutDialog);
    QObject::connect(&instance, &vantrope::SingleInstance::showRequested, &window,
                     &vantrope::MainWindow::showWindow);

    // A start-up that stopped at an unusable local port leads to the settings dialog.
    if (!vantrope::completeStartUp(window, settingsDialog))
        return 1;
    return app.exec();
}
