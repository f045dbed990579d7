#include "app/startup/Application.h"
#include "app/startup/CommandLine.h"
#include "app/startup/ProgramLanguage.h"
#include "app/startup/QuitSignals.h"
#include "app/startup/SingleInstance.h"
#include "app/window/ErrorDisplay.h"
#include "platform/BrokenPipes.h"
#include "platform/DescriptorLimit.h"
#include "platform/ExecutablePath.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Whether this start is the user's running copy; otherwise the exit status, once the files went
// to the running copy or the user was told why they could not.
std::optional<int> claimFirstCopy(vantrope::SingleInstance& instance,
                                  const std::vector<std::string>& files)
{
    switch (instance.claim(files)) {
    case vantrope::SingleInstance::Claim::First:
        return std::nullopt;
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
    return std::nullopt;
}

} // namespace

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
    // A paired peer that goes away in the middle of a drop fails the drop, not the program.
    vantrope::catchBrokenPipes();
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
    if (const auto status = claimFirstCopy(instance, command.files))
        return *status;
    // A session that ends sends SIGTERM: the program then ends as on 終了, so that a file being
    // received stays as NAME.part and is recorded. Taken only now, as a start that hands its
    // files over ends by itself.
    vantrope::QuitSignals quitSignals;
    // Files handed over before start-up is complete (the settings dialog of a first start may
    // still be open) wait for it, behind this start's own.
    vantrope::Application application;
    QObject::connect(&quitSignals, &vantrope::QuitSignals::received, &application,
                     &vantrope::Application::quit);
    QObject::connect(&instance, &vantrope::SingleInstance::sendRequested, &application,
                     &vantrope::Application::sendFiles);
    QObject::connect(&instance, &vantrope::SingleInstance::showRequested, &application,
                     &vantrope::Application::showWindow);
    QObject::connect(&application, &vantrope::Application::quitRequested, &app,
                     &QCoreApplication::quit);
    // A start-up that stopped at an unusable local port leads to the settings dialog.
    if (!application.start(command.files))
        return application.quitting() ? 0 : 1;
    return app.exec();
}
