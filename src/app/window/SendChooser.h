#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vantrope {

// What the user picks to send instead of dropping it.
enum class SendChoice {
    Files,
    Folder,
};

// Asks the user for what to send, modal over owner: several existing files, or one folder.
// Returns their paths in the file system's encoding, or none when the user cancels.
using SendChooser = std::function<std::vector<std::string>(QWidget* owner, SendChoice choice)>;

// A chooser over Qt's own file dialog.
SendChooser makeSendDialogChooser();

} // namespace vantrope
