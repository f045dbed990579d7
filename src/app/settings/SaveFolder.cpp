/*
 * Decides whether closing the settings may go on with the typed save folder, creating a missing
 * one after a question that the caller passes in as a function.
 */
#include "app/settings/SaveFolder.h"

#include "app/window/ErrorDisplay.h"
#include "platform/ExecutablePath.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <filesystem>
#include <system_error>

namespace vantrope {

CreateFolderQuestion makeCreateFolderBox()
{
    return [](QWidget* owner, const QString& folder) {
        QMessageBox box(
            QMessageBox::Question, QString::fromStdString(applicationTitle()),
            QCoreApplication::translate("SaveFolder", "フォルダ %1 がありません。作成しますか?")
                .arg(folder),
            QMessageBox::Yes | QMessageBox::No, owner);
        // A folder name is shown as it is, never as markup.
        box.setTextFormat(Qt::PlainText);
        // Anything but Yes, closing the box included, counts as a refusal.
        return box.exec() == QMessageBox::Yes;
    };
}

bool saveFolderReady(QWidget* owner, const QString& folder, bool askFirst,
                     const CreateFolderQuestion& question)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || info.isRelative() || info.exists())
        return true;
    // The question is called untested, so it must hold a function whenever askFirst is true.
    if (askFirst && !question(owner, folder))
        return false;
    std::error_code error;
    // Missing parent folders are made too. The error_code overload reports a failure here by
    // value, so it can be shown instead of being thrown through the caller.
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (error) {
        showMessageBox(QMessageBox::Critical, QString::fromStdString(applicationTitle()),
                       QCoreApplication::translate("SaveFolder", "フォルダ %1 を作成できません: %2")
                           .arg(folder, QString::fromStdString(error.message())));
        return false;
    }
    return true;
}

} // namespace vantrope
