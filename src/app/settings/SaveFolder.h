#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vantrope {

// Asks the user whether the missing folder is to be made; true for yes.
using CreateFolderQuestion = std::function<bool(QWidget* owner, const QString& folder)>;

// A Yes/No box: 「フォルダ X がありません。作成しますか?」
CreateFolderQuestion makeCreateFolderBox();

// Makes sure the save folder is there before the settings are saved. An absolute path that does
// not exist is made, after a yes to the question unless askFirst is false; a relative one is
// left alone, as its meaning depends on where the program was started. False when the user said
// no or the folder could not be made (the error display has said why): the dialog stays open.
bool saveFolderReady(QWidget* owner, const QString& folder, bool askFirst,
                     const CreateFolderQuestion& question);

} // namespace vantrope
