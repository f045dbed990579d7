#include "app/ErrorDisplay.h"
#include "app/QtTranslations.h"
#include "app/uABOUT.h"
#include "app/uFFileList.h"
#include "app/uFMain.h"
#include "app/uFParam.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The program lives in the tray: only closing the main window ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrope"));
    vantrope::installSettingsMessageBox();
    vantrope::installQtTranslations(app);

    // Each window is complete, and the main window's start-up with any box it raised is over,
    // before the next one is made. The others are owned by the main window, so they never get a
    // taskbar entry of their own.
    vantrope::TfrmMain frmMain;
    QObject::connect(&frmMain, &vantrope::TfrmMain::closed, &app, &QCoreApplication::quit);
    vantrope::TfrmParam frmParam(&frmMain);
    frmParam.setMainWindow(&frmMain);
    frmMain.setParamDialog(&frmParam);
    vantrope::TAboutBox AboutBox(&frmMain);
    frmMain.setAboutBox(&AboutBox);
    vantrope::TForm1 Form1(&frmMain);

    return app.exec();
}
