#pragma once

#include "app/FolderChooser.h"

#include <QPointer>
#include <QWidget>

class QCloseEvent;
class QEventLoop;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace vantrope {

// The settings dialog: shows the four settings at every opening and writes them back at every
// closing, whatever closes it; a value that cannot work keeps it open. There is no cancel, and
// neither Enter nor Esc has a dialog-wide meaning: Enter in an edit steps to the next control,
// Enter on a button presses it.
//
// A plain window rather than a QDialog: a QDialog centres itself, closes on Esc and presses
// default buttons, none of which this dialog may do.
class TfrmParam : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmParam(QWidget* parent = nullptr);
    ~TfrmParam() override;

    // Shows the dialog modal to its owner (application-modal without one) and returns once it
    // has closed.
    void exec();

    // The window whose screen the folder chooser is centred on; the dialog itself until set.
    void setMainWindow(QWidget* mainWindow);
    void setFolderChooser(FolderChooser chooser);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    // Port numbers in range and a save folder the settings file can hold; otherwise the error
    // display says which value is wrong.
    bool inputUsable();
    // True when the key is swallowed.
    bool FormKeyPress(QKeyEvent* event);
    void btnsetClick();
    void btnDirClick();

    QFrame* Bevel1;
    QFrame* Bevel2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* EditRmhost;
    QLineEdit* EditPortC;
    QPushButton* btnset;
    QLabel* Label5;
    QLineEdit* EditPortS;
    QLabel* Label6;
    QLineEdit* EditDir;
    QPushButton* btnDir;

    QPointer<QWidget> FMainWindow;
    FolderChooser FChooseFolder;
    QEventLoop* FModalLoop = nullptr;
};

} // namespace vantrope
