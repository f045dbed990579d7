#include "app/window/Pictures.h"

#include <QString>

// The pictures are compiled into the static library; a reference to the resource's
// initialiser keeps the linker from dropping them.
static void loadPictures()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)loaded;
}

namespace vantrope {

QIcon applicationIcon()
{
    loadPictures();
    return QIcon(QStringLiteral(":/MAINICON.png"));
}

QPixmap aboutPicture()
{
    loadPictures();
    return QPixmap(QStringLiteral(":/ProgramIcon.png"));
}

} // namespace vantrope
