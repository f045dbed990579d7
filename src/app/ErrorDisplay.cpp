/*
 * Brings errors and settings messages to the user through one function, showMessageBox.
 * handleErrors catches, showError words the text and adds the final period, and showMessageBox
 * opens a box or calls the seam if one is set. The settings hook joins the same path, but may
 * start on another thread and then has to change over to the GUI thread first.
 */
#include "app/ErrorDisplay.h"

#include "app/ErrorMessages.h"
#include "app/SettingsMessage.h"
#include "platform/ExecutablePath.h"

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
    // A local static is built at first use, so it does not depend on the order in which globals
    // are initialised.
    static MessageBoxSeam instance;
    return instance;
}

bool onGuiThread()
{
    return QThread::currentThread() == qApp->thread();
}

// Messages are UTF-8, so the last character's first byte is the last byte that is not a
// continuation byte.
bool takesPeriod(const std::string& message)
{
    // Walks back over continuation bytes to the last character's first byte. "。" is E3 80 82: 82
    // and 80 are passed over, and E3 is above 2E, so a period is added. "?" (3F) gets one too, "!"
    // (21) does not.
    for (auto at = message.rbegin(); at != message.rend(); ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if ((byte & 0xC0) != 0x80)
            return byte > 0x2E;
    }
    return false;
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

void showError(const std::exception& error)
{
    std::string text = errorMessage(error);
    if (takesPeriod(text))
        text += '.';
    showMessageBox(QMessageBox::Critical, QString::fromStdString(applicationTitle()),
                   QString::fromStdString(text));
}

void handleErrors(const std::function<void()>& handler)
{
    // Exceptions not derived from std::exception pass through to the caller.
    try {
        handler();
    } catch (const std::exception& error) {
        showError(error);
    }
}

void installSettingsMessageBox()
{
    setSettingsMessageHook([](const std::string& text, const std::string& caption) {
        // Without an application object no box can be shown, so the message goes to stderr.
        if (!qApp) {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
            return;
        }
        // Converted before the threads part, so the queued call owns its strings and does not
        // refer to the caller's.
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
