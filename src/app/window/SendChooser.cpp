/*
 * Wraps a modal file dialog in a function object, so that callers depend on the SendChooser type
 * alone. The call blocks in exec() until the user decides. One dialog serves both choices,
 * differing in title, file mode and options.
 */
#include "app/window/SendChooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>

namespace vantrope {

SendChooser makeSendDialogChooser()
{
    return [](QWidget* owner, SendChoice choice) -> std::vector<std::string> {
        const bool folder = choice == SendChoice::Folder;
        // Qt's own dialog, as the save folder's chooser uses: the same on every desktop.
        QFileDialog dialog(owner,
                           folder ? QCoreApplication::translate("SendChooser", "送信するフォルダ")
                                  : QCoreApplication::translate("SendChooser", "送信するファイル"),
                           QDir::homePath());
        dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFiles);
        dialog.setOptions(folder ? QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog
                                 : QFileDialog::DontUseNativeDialog);
        std::vector<std::string> paths;
        // Cancelling returns the list still empty, which callers take as nothing to send.
        if (dialog.exec() != QDialog::Accepted)
            return paths;
        // cleanPath drops a trailing slash, so "/home/data/" becomes "/home/data" and ends in the
        // folder's name.
        for (const QString& path : dialog.selectedFiles())
            paths.push_back(QFile::encodeName(QDir::cleanPath(path)).toStdString());
        return paths;
    };
}

} // namespace vantrope
