#pragma once

#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>
#include <string>

namespace vantrope {

// Shows a modal message box with one OK button and waits for the user. GUI thread only.
void showMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text);

// Tests take the boxes here instead of a user; an empty seam restores the real box.
using MessageBoxSeam =
    std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)>;
void setMessageBoxSeam(MessageBoxSeam seam);

// The error display: a modal stop-icon box with OK, captioned with the application title. The
// text is the exception's message, after lead when there is one, closed by the program's period
// unless it is empty, ends in a detail quoted from the system (see endsInDetail), or ends in a
// mark of its own: an ASCII character up to "." (a blank, "!", ")", ",", "-", ...), "?", a
// closing bracket, or a full-width sentence end such as "。".
void showError(const std::exception& error, const std::string& lead = {});

// Runs a handler; an exception that leaves it goes to the error display and the handler's
// remaining steps are abandoned. GUI thread only.
void handleErrors(const std::function<void()>& handler);

// Routes the settings store's failure messages to showMessageBox (no icon). Called on the GUI
// thread it shows the box and waits; from any other thread the box is queued to the GUI thread
// and the caller goes on at once.
void installSettingsMessageBox();

} // namespace vantrope
