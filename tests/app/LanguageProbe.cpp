// Starts the program's language as the program does, builds the main window and prints what a
// user would read, one "what=text" line each, for LanguageTest to compare.
#include "app/settings/ReceiveOptionsDialog.h"
#include "app/settings/SettingsDialog.h"
#include "app/startup/Application.h"
#include "app/startup/ProgramLanguage.h"
#include "app/texts/ErrorMessages.h"
#include "app/texts/SendMessages.h"
#include "app/window/ErrorDisplay.h"
#include "app/window/MainWindow.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFrame>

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

// The edits of the dialog whose hint does not fit inside them, or that have a hint and no
// tooltip with the whole of it.
QStringList cutPlaceholders(QWidget& dialog)
{
    dialog.show();
    QStringList cut;
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        // A dialog inside is a window of its own, laid out when it is shown.
        if (edit->placeholderText().isEmpty() || edit->window() != &dialog)
            continue;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->hasFrame() ? 1 : 0;
        // Qt keeps two pixels free on either side of the text.
        const int room = edit->style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                             .marginsRemoved(edit->textMargins())
                             .width() -
                         4;
        if (edit->fontMetrics().horizontalAdvance(edit->placeholderText()) > room ||
            edit->toolTip().isEmpty())
            cut << edit->objectName();
    }
    dialog.hide();
    return cut;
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

    vantrope::Application application;
    application.startReceiving();
    const vantrope::MainWindow& window = application.window();
    print("menuBar", texts(window.menuBar()->actions()));
    print("fileMenu", texts(window.menuBar()->actions().front()->menu()->actions()));
    print("viewMenu", texts(window.menuBar()->actions().at(1)->menu()->actions()));
    const auto* trayMenu = window.findChild<QMenu*>(QStringLiteral("trayMenu"));
    print("trayMenu", trayMenu ? texts(trayMenu->actions()) : QString());
    print("sendError", QString::fromStdString(vantrope::errorMessage(
                           vantrope::FileOpenError("/nowhere/report.pdf", ENOENT))));
    vantrope::SentDrop drop;
    drop.destination = "192.168.1.20";
    drop.names = {"a.txt", "b.txt", "c.zip"};
    drop.bytes = 12'400'000;
    print("sentMessage", vantrope::sentDropMessage(drop).title);
    vantrope::SettingsDialog& dialog = application.settingsDialog();
    print("scriptsBox", dialog.findChild<QCheckBox*>("fileManagerScriptsBox")->text());
    print("cutPlaceholders",
          (cutPlaceholders(dialog) + cutPlaceholders(*dialog.receiveOptionsDialog()))
              .join(QLatin1Char('|')));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    print("qtButton", buttons.button(QDialogButtonBox::Cancel)->text());
    std::fflush(stdout);
    return 0;
}
