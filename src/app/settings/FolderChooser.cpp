#include "app/settings/FolderChooser.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace vantrope {

namespace {

QScreen* screenNearest(QWidget* reference)
{
    if (reference) {
        if (QScreen* screen = QGuiApplication::screenAt(reference->frameGeometry().center()))
            return screen;
        if (QScreen* screen = reference->screen())
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

// QDialog centres itself over its parent on the way to being shown; the move comes in the
// show event, after that, and keeps the chooser's size.
class CentreOnShow : public QObject
{
public:
    explicit CentreOnShow(QWidget* reference) : reference_(reference) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (QScreen* screen = screenNearest(reference_)) {
                QRect frame = window->frameGeometry();
                frame.moveCenter(screen->geometry().center());
                window->move(frame.topLeft());
            }
        }
        return false;
    }

private:
    QPointer<QWidget> reference_;
};

} // namespace

FolderChooser makeFolderDialogChooser(QString title)
{
    return [title](QWidget* owner, QWidget* reference) -> std::optional<QString> {
        // Qt's own dialog, not the desktop's: only that one can be placed and offers both a
        // typed name and a new-folder button everywhere.
        QFileDialog dialog(owner, title, QDir::homePath());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        CentreOnShow centre(reference);
        dialog.installEventFilter(&centre);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(QDir::cleanPath(dialog.selectedFiles().constFirst()));
    };
}

} // namespace vantrope
