#include "app/ErrorDisplay.h"
#include "app/FirstStart.h"
#include "app/QtTranslations.h"
#include "app/SingleInstance.h"
#include "app/uABOUT.h"
#include "app/uFFileList.h"
#include "app/uFMain.h"
#include "app/uFParam.h"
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

    // Each window is complete, and the main window's start-up with any box it raised is over,
    // before the next one is made. The others are owned by the main window, so they never get a
    // taskbar entry of their own.
    vantrope::TfrmMain frmMain;
    QObject::connect(&frmMain, &vantrope::TfrmMain::closed, &app, &QCoreApplication::quit);
    // The dialogs are transient for the main window's native window, which a hidden window
    // only has once it is asked for.
    frmMain.winId();
    vantrope::TfrmParam frmParam(&frmMain);
    frmParam.setMainWindow(&frmMain);
    frmMain.setParamDialog(&frmParam);
    vantrope::TAboutBox AboutBox(&frmMain);
    frmMain.setAboutBox(&AboutBox);
    vantrope::TForm1 Form1(&frmMain);
    QObject::connect(&instance, &vantrope::SingleInstance::showRequested, &frmMain,
                     &vantrope::TfrmMain::showWindow);

    // A start-up that stopped at an unusable local port leads to the settings dialog.
    if (!vantrope::completeStartUp(frmMain, frmParam))
        return 1;
    return app.exec();
}
