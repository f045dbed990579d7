/*
 * Opens the real folder dialog and answers it from code. The chooser blocks until its dialog
 * closes, so choose() queues the answer beforehand and the dialog's own event loop runs it. A
 * confirmed folder comes back as its path, a dismissed dialog as nullopt.
 */
#include "app/settings/FolderChooser.h"

#include "QtPrinters.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <optional>

namespace vantrope {
namespace {

// Drives the real chooser: answer runs on the open dialog once it is showing.
std::optional<QString> choose(QWidget* owner, QWidget* reference,
                              const std::function<void(QFileDialog&)>& answer)
{
    bool answered = false;
    // Has to be queued before the chooser is called, as nothing after that call runs until the
    // dialog is gone.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Remembered for the check after the call. If some other modal window is open it is
        // closed, so the test fails instead of hanging.
        answered = dialog != nullptr;
        if (dialog)
            answer(*dialog);
        else if (QWidget* other = QApplication::activeModalWidget())
            other->close();
    });
    auto result = makeFolderDialogChooser(QStringLiteral("フォルダの指定"))(owner, reference);
    EXPECT_TRUE(answered) << "no QFileDialog was open";
    return result;
}

TEST(FolderDialogChooser, OpensModalForFoldersAtHomeCentredOnTheReferenceScreen)
{
    QWidget owner;
    owner.setGeometry(10, 20, 200, 100);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    QFileDialog* seen = nullptr;
    const auto result = choose(&owner, &owner, [&](QFileDialog& dialog) {
        seen = &dialog;
        EXPECT_EQ(dialog.windowTitle(), "フォルダの指定");
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(dialog.parentWidget(), &owner);
        EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir::home().canonicalPath());
        // The owner's own centre is (109, 69), so a dialog centred on the window and not on its
        // screen would not pass by being near it.
        EXPECT_EQ(dialog.frameGeometry().center(), owner.screen()->geometry().center());
        dialog.reject();
    });
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(result, std::nullopt);
}

TEST(FolderDialogChooser, ConfirmGivesTheFullPathAndCloseIsACancel)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString((dir / "受信").string());
    // The dialog accepts only a folder that exists. The Japanese name also shows that the path
    // survives the round trip.
    QDir().mkpath(folder);
    QWidget owner;

    EXPECT_EQ(choose(&owner, &owner,
                     [&](QFileDialog& dialog) {
                         dialog.selectFile(folder);
                         // QFileDialog makes accept() protected while QDialog has it public. The
                         // call is virtual, so the file dialog's version still runs.
                         static_cast<QDialog&>(dialog).accept(); // the Choose button
                     }),
              folder);
    EXPECT_EQ(choose(&owner, &owner,
                     [&](QFileDialog& dialog) {
                         // The same folder is selected as before, so a selection without the
                         // Choose button does not count as an answer.
                         dialog.selectFile(folder);
                         dialog.close();
                     }),
              std::nullopt);
}

} // namespace
} // namespace vantrope
