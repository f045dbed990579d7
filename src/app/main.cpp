#include "app/AboutDialog.h"
#include "app/CommandLine.h"
#include "app/ErrorDisplay.h"
#include "app/FirstStart.h"
#include "app/MainWindow.h"
#include "app/ProgramLanguage.h"
#include "app/QuitSignals.h"
#include "app/SettingsDialog.h"
#include "app/SingleInstance.h"
#include "app/TransferService.h"
#include "app/settings/SettingsModel.h"
#include "platform/DescriptorLimit.h"
#include "platform/ExecutablePath.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char** argv)
{
    // Read before Qt starts: --help and --version need no display, and a file named like one of
    // Qt's own options must reach the list of files.
    std::error_code noFolder;
    std::filesystem::path workingFolder = std::filesystem::current_path(noFolder);
    const vantrope::CommandLine command = vantrope::parseCommandLine(
        std::vector<std::string>(argv + 1, argv + argc), noFolder ? "" : workingFolder);
    switch (command.action) {
    case vantrope::CommandLine::Action::Run:
        break;
    case vantrope::CommandLine::Action::Help:
        std::fputs(vantrope::commandLineUsage(), stdout);
        return 0;
    case vantrope::CommandLine::Action::Version:
        std::printf("vantrope %s\n", VANTROPE_VERSION);
        return 0;
    case vantrope::CommandLine::Action::UsageError:
        std::fprintf(stderr, "vantrope: %s\n%s", command.error.c_str(),
                     vantrope::commandLineUsage());
        return 2;
    }

    vantrope::raiseDescriptorLimit();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    vantrope::speakLanguage(app, vantrope::startUpLanguage());
    // The program lives in the tray: only closing the main window ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrope"));
    vantrope::installSettingsMessageBox();

    // One copy per user and settings file: a second start shows the running copy's window, or
    // hands it the files to send.
    vantrope::SingleInstance instance(vantrope::SingleInstance::socketName());
    switch (instance.claim(command.files)) {
    case vantrope::SingleInstance::Claim::First:
        break;
    case vantrope::SingleInstance::Claim::HandedOver:
        return 0;
    case vantrope::SingleInstance::Claim::NoAnswer:
        vantrope::showMessageBox(QMessageBox::Critical,
                                 QString::fromStdString(vantrope::applicationTitle()),
                                 QCoreApplication::translate(
                                     "main", "Vantrope は既に起動していますが、応答がありません"));
        return 1;
    case vantrope::SingleInstance::Claim::Foreign:
        // Files are never handed to a program of another user, and this start does not run
        // beside a copy it cannot reach.
        vantrope::showMessageBox(
            QMessageBox::Critical, QString::fromStdString(vantrope::applicationTitle()),
            QCoreApplication::translate("main", "起動の確認に使う %1 が他のユーザーのものか、"
                                                "自分だけのフォルダにないため、起動できません。"
                                                "ファイルは渡していません")
                .arg(QDir::toNativeSeparators(instance.socketName())));
        return 1;
    }
    // A session that ends sends SIGTERM: the program then ends as on 終了, so that a file being
    // received stays as NAME.part and is recorded. Taken only now, as a start that hands its
    // files over ends by itself.
    vantrope::QuitSignals quitSignals;
    bool quitRequested = false;
    QObject::connect(&quitSignals, &vantrope::QuitSignals::received, &app, [&quitRequested] {
        quitRequested = true;
        // exit(), not quit(): it also ends a modal box's loop, and works before exec().
        QCoreApplication::exit(0);
    });
    // Files handed over before start-up is complete (the settings dialog of a first start may
    // still be open) wait for it, behind this start's own.
    std::vector<std::vector<std::string>> handedOver{command.files};
    QPointer<vantrope::MainWindow> sender;
    QObject::connect(&instance, &vantrope::SingleInstance::sendRequested,
                     [&](const std::vector<std::string>& files) {
                         if (sender)
                             sender->sendFiles(files);
                         else
                             handedOver.push_back(files);
                     });

    // The settings first, which everything follows; then the engine: the windows show what it
    // does, and it outlives them.
    vantrope::SettingsModel settings;
    vantrope::TransferService transfers(settings);
    // Each window is complete, and the main window's start-up with any box it raised is over,
    // before the next one is made. The others are owned by the main window, so they never get a
    // taskbar entry of their own.
    vantrope::MainWindow window(transfers, settings);
    QObject::connect(&window, &vantrope::MainWindow::closed, &app, &QCoreApplication::quit);
    // The dialogs are transient for the main window's native window, which a hidden window
    // only has once it is asked for.
    window.winId();
    vantrope::SettingsDialog settingsDialog(settings, &window);
    settingsDialog.setMainWindow(&window);
    window.setSettingsDialog(&settingsDialog);
    vantrope::AboutDialog aboutDialog(&window);
    window.setAboutDialog(&aboutDialog);
    QObject::connect(&instance, &vantrope::SingleInstance::showRequested, &window,
                     &vantrope::MainWindow::showWindow);

    // A start-up that stopped at an unusable local port leads to the settings dialog.
    if (!vantrope::completeStartUp(window, settingsDialog))
        return quitRequested ? 0 : 1;
    if (quitRequested)
        return 0;
    sender = &window;
    for (const auto& files : handedOver)
        if (!files.empty())
            window.sendFiles(files);
    return app.exec();
}
