#pragma once

#include <QCheckBox>

namespace vantrope {

// The check box that puts the 「Vantrope で送る」 script into the scripts menus of the user's file
// managers, or takes it out. It shows what it finds when the dialog opens and changes the
// folders only when the dialog applies it.
class FileManagerScriptsBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit FileManagerScriptsBox(QWidget* parent = nullptr);

    // Ticked when every file manager has the script.
    void refresh();
    // Installs or removes the script if the box was changed since refresh(), or after a failure
    // that may have left some folders done. False when that failed; the error display has said
    // why.
    bool apply();

private:
    bool installed_ = false;
    // A failure may have done some folders and not others.
    bool partly_ = false;
};

} // namespace vantrope
