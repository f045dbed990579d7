#pragma once

#include "app/FolderChooser.h"

#include <QPointer>
#include <QWidget>

class QCloseEvent;
class QEventLoop;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace vantrope {

class ReceiveOptionsDialog;

// The settings dialog: shows the four settings at every opening and writes them back at every
// closing, whatever closes it; a value that cannot work keeps it open. There is no cancel, and
// neither Enter nor Esc has a dialog-wide meaning: Enter in an edit steps to the next control,
// Enter on a button presses it.
//
// A plain window rather than a QDialog: a QDialog centres itself, closes on Esc and presses
// default buttons, none of which this dialog may do.
class SettingsDialog : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // Shows the dialog modal to its owner (application-modal without one) and returns once it
    // has closed.
    void exec();

    // The window whose screen the folder chooser is centred on; the dialog itself until set.
    void setMainWindow(QWidget* mainWindow);
    void setFolderChooser(FolderChooser chooser);
    // The receiving options, opened from this dialog's button of that name.
    ReceiveOptionsDialog* receiveOptionsDialog() const { return receiveOptionsDialog_; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadSettings();
    void saveSettings();
    // Port numbers in range and a save folder the settings file can hold; otherwise the error
    // display says which value is wrong.
    bool inputUsable();
    // Enter steps to the next control, as Tab does; true when the key is swallowed.
    bool stepOnEnter(QKeyEvent* event);
    void browseForFolder();

    QLineEdit* remoteHostEdit_;
    QLineEdit* remotePortEdit_;
    QLineEdit* localPortEdit_;
    QLineEdit* saveFolderEdit_;
    QPushButton* doneButton_;
    QPushButton* browseButton_;
    QPushButton* receiveOptionsButton_;
    ReceiveOptionsDialog* receiveOptionsDialog_;

    QPointer<QWidget> mainWindow_;
    FolderChooser chooseFolder_;
    QEventLoop* modalLoop_ = nullptr;
};

} // namespace vantrope
