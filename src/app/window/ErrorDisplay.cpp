#include "app/window/ErrorDisplay.h"

#include "app/settings/SettingsMessage.h"
#include "app/texts/ErrorMessages.h"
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
    static MessageBoxSeam instance;
    return instance;
}

bool onGuiThread()
{
    return QThread::currentThread() == qApp->thread();
}

// The message's last character is a mark of its own that ends it: an ASCII character up to
// '.', '?', ']' or '}', or a full-width sentence end or closing bracket
// (。．！？）］｝」』】〕〉》, written as escapes since they are no text for translators).
bool endsInMark(const QString& message)
{
    static constexpr char16_t kMarks[] = u"?]}\u3002\uFF0E\uFF01\uFF1F\uFF09\uFF3D\uFF5D"
                                         u"\u300D\u300F\u3011\u3015\u3009\u300B";
    const QChar last = message.back();
    return last.unicode() <= u'.' || QStringView(kMarks).contains(last);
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

void showError(const std::exception& error, const std::string& lead)
{
    QString text = QString::fromStdString(lead + errorMessage(error));
    if (!text.isEmpty() && !endsInDetail(error) && !endsInMark(text))
        text += QCoreApplication::translate("ErrorDisplay", ".",
                                            "closes an error message that ends in words");
    showMessageBox(QMessageBox::Critical, QString::fromStdString(applicationTitle()), text);
}

void handleErrors(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        showError(error);
    }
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
