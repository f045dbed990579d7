#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QKeyEvent;

namespace vantrope {

// Menu shortcuts that the program dispatches itself. Qt treats two actions with one shortcut as
// ambiguous and fires neither, while the menus here give Ctrl+H to two items and want the first
// one to win. So Qt never learns these shortcuts: a submenu entry only shows its shortcut after
// a tab in its text, and the key stays with the action for findMenuShortcut.
void setMenuShortcut(QAction* action, const QKeySequence& shortcut, bool showInText = true);
QKeySequence menuShortcut(const QAction* action);

// The first item whose shortcut is the pressed key, searching depth first: each item before the
// entries of its submenu. Null when nothing matches.
QAction* findMenuShortcut(const QList<QAction*>& items, const QKeyEvent& key);

} // namespace vantrope
