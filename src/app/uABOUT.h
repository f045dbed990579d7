#pragma once

#include <QDialog>

class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;

namespace vantrope {

class TPanel;

// The About box: product, version and maker, closed with OK.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TPanel* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* MakerLabel;
    QLabel* Comments;
    QPushButton* OKButton;
};

} // namespace vantrope
