#pragma once

#include <QDialog>

class QKeyEvent;
class QShowEvent;

namespace vantrope {

// The About box: product, version and maker, closed with OK.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vantrope
