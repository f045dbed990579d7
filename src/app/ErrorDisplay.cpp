#include "app/ErrorDisplay.h"

#include "config/SettingsMessage.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <string>
#include <utility>

namespace vantrope {

namespace {

// Touched on the GUI thread only.
MessageBoxSeam& seam()
{
    static MessageBoxSeam instance;
    return instance;
}

bool onGuiThread()
{
    return QThread::currentThread() == qApp->thread();
}

} // namespace

void showMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    if (seam()) {
        seam()(icon, caption, text);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.exec();
}

void setMessageBoxSeam(MessageBoxSeam newSeam)
{
    seam() = std::move(newSeam);
}

void installSettingsMessageBox()
{
    setSettingsMessageHook([](const std::string& text, const std::string& caption) {
        if (!qApp) {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
            return;
        }
        const QString qText = QString::fromStdString(text);
        const QString qCaption = QString::fromStdString(caption);
        if (onGuiThread()) {
            showMessageBox(QMessageBox::NoIcon, qCaption, qText);
            return;
        }
        // A server handler thread must not wait for the user.
        QMetaObject::invokeMethod(
            qApp, [qText, qCaption] { showMessageBox(QMessageBox::NoIcon, qCaption, qText); },
            Qt::QueuedConnection);
    });
}

} // namespace vantrope
