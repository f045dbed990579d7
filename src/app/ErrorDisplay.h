#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

namespace vantrope {

// Shows a modal message box with one OK button and waits for the user. GUI thread only.
void showMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text);

// Tests take the boxes here instead of a user; an empty seam restores the real box.
using MessageBoxSeam =
    std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)>;
void setMessageBoxSeam(MessageBoxSeam seam);

// Routes the settings store's failure messages to showMessageBox (no icon). Called on the GUI
// thread it shows the box and waits; from any other thread the box is queued to the GUI thread
// and the caller goes on at once.
void installSettingsMessageBox();

} // namespace vantrope
