/*
 * Keeps each shortcut as a dynamic property on its action and finds the action again from a key
 * press. What setMenuShortcut stores is what findMenuShortcut compares, while the text after the
 * tab is for display only.
 */
#include "app/window/MenuShortcuts.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QVariant>

namespace vantrope {

namespace {

constexpr const char* kShortcutProperty = "vantropeMenuShortcut";

} // namespace

void setMenuShortcut(QAction* action, const QKeySequence& shortcut, bool showInText)
{
    action->setProperty(kShortcutProperty, QVariant::fromValue(shortcut));
    // Cuts off an earlier tab part first, so setting a shortcut again replaces the shown key.
    if (showInText)
        action->setText(action->text().section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') +
                        shortcut.toString(QKeySequence::NativeText));
}

QKeySequence menuShortcut(const QAction* action)
{
    return action->property(kShortcutProperty).value<QKeySequence>();
}

QAction* findMenuShortcut(const QList<QAction*>& items, const QKeyEvent& key)
{
    // Without the keypad flag, a key on the number pad matches like its twin on the main keyboard.
    const QKeySequence pressed(
        QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    for (QAction* item : items) {
        if (!menuShortcut(item).isEmpty() && menuShortcut(item) == pressed)
            return item;
        if (item->menu())
            if (QAction* entry = findMenuShortcut(item->menu()->actions(), key))
                return entry;
    }
    return nullptr;
}

} // namespace vantrope
