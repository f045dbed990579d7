#pragma once

#include <QObject>

class QMenuBar;
class QWidget;

namespace vantrope {

// Dispatches the menu shortcuts of a window's menu bar (see MenuShortcuts.h) whatever holds the
// keyboard inside that window. Watching the whole application, it sees a key before the widget
// it is meant for: a focused child or the menu bar, which after Alt or a menu closed with Esc
// keeps the keyboard for its own navigation and would otherwise swallow the next Esc. Keys for
// other windows (an open menu's popup, a dialog) are left to them.
class MenuShortcutFilter : public QObject
{
public:
    MenuShortcutFilter(QWidget* window, QMenuBar* bar);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QMenuBar* bar_;
};

} // namespace vantrope
