#include "app/window/MenuShortcutFilter.h"

#include "app/window/MenuShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace vantrope {

MenuShortcutFilter::MenuShortcutFilter(QWidget* window, QMenuBar* bar)
    : QObject(window), window_(window), bar_(bar)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool MenuShortcutFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != window_)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QAction* item = findMenuShortcut(bar_->actions(), *key);
    if (!item)
        return false;
    const QPointer<QWidget> guard(target);
    // A menu-bar item with a submenu has no handler of its own.
    if (!item->menu())
        item->trigger();
    // The menu bar in its keyboard navigation still sees Esc, so that it leaves it as usual.
    return !(guard && target == bar_ && key->key() == Qt::Key_Escape);
}

} // namespace vantrope
