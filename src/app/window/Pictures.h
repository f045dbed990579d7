#pragma once

#include <QIcon>
#include <QPixmap>

namespace vantrope {

// The application icon "MAINICON": 32 x 32, 24 bits per pixel; the window's and the tray's.
QIcon applicationIcon();

// The About box's 32 x 32, 16-colour picture.
QPixmap aboutPicture();

} // namespace vantrope
