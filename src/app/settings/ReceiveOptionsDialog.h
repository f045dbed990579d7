#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QShowEvent;

namespace vantrope {

struct Options;
class SettingsModel;

// The receiving options: who may send, what happens to a name that exists, the disk reserve,
// opening the save folder and starting at login. Filled from the settings at every opening; OK
// checks the values, sets the login entry and saves them, and a value that cannot
// work is said while the dialog stays open. Cancel, Esc and the close button change nothing.
class ReceiveOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReceiveOptionsDialog(SettingsModel& settings, QWidget* parent = nullptr);

    void accept() override;

signals:
    // The options were saved.
    void saved();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadOptions();
    // The options as typed; raises with the reason for a value that cannot work.
    Options typedOptions() const;

    SettingsModel& settings_;
    QLineEdit* allowFromEdit_;
    QComboBox* collisionBox_;
    QLineEdit* reserveEdit_;
    QCheckBox* openFolderCheck_;
    QCheckBox* autostartCheck_;
    bool loadedAutostart_ = false; // the option as the file held it at the opening
};

} // namespace vantrope
