/*
 * Builds a top-level window around one list, which starts out empty and has nothing connected to
 * it.
 */
#include "app/uFFileList.h"

#include <QFont>
#include <QListWidget>

namespace vantrope {

// Qt::Window keeps it a window of its own even with a parent, which still owns and deletes it.
TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    resize(252, 276);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    tahoma.setStyleHint(QFont::SansSerif);
    setFont(tahoma);
    setAttribute(Qt::WA_QuitOnClose, false);

    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setGeometry(8, 8, 236, 260);
}

} // namespace vantrope
