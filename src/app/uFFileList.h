#pragma once

#include <QWidget>

class QListWidget;

namespace vantrope {

// A window that is created at start-up and never shown.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

private:
    QListWidget* FileListBox1;
};

} // namespace vantrope
