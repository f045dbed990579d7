#pragma once

class QWindow;

namespace vantrope {

// Marks the window's X11 hints to be mapped in the normal state, not minimized. Qt sets the
// mark when it minimizes a window and leaves it there when the window manager restores the
// window, so a window that is hidden and shown again would come back minimized. Does nothing
// outside X11 or before the window exists.
void clearStartMinimized(QWindow* window);

} // namespace vantrope
