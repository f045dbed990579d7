#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vantrope {

// Asks the user for an existing folder and returns its full path, or nothing when the user
// cancels. The chooser is modal over owner and opens centred on the screen nearest reference.
using FolderChooser = std::function<std::optional<QString>(QWidget* owner, QWidget* reference)>;

// A folder chooser with that title over QFileDialog.
FolderChooser makeFolderDialogChooser(QString title);

} // namespace vantrope
