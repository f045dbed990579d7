/*
 * Turns the outcome of setAutostart() into translated text: a failure becomes the return value,
 * while an entry left alone is told through leftAlone and still returns empty.
 */
#include "app/startup/AutostartEntryFile.h"

#include "config/Autostart.h"

namespace vantrope {

QString AutostartEntryFile::follow(bool on, QString* leftAlone)
{
    try {
        // The call stands first in the condition, so it runs even when leftAlone is null.
        if (!setAutostart(on) && leftAlone)
            *leftAlone =
                tr("「%1」にあるログイン時の起動の設定は Vantrope が書いたものではないため、"
                   "変更せずにそのままにしました")
                    .arg(QString::fromUtf8(autostartEntryPath()));
        return {};
    } catch (const AutostartPathError& error) {
        return tr("プログラムの場所「%1」にはログイン時の起動の設定に書けない文字があるため、"
                  "ログイン時に起動するように設定できません")
            .arg(QString::fromUtf8(error.program()));
    } catch (const Exception& error) {
        return (on ? tr("ログイン時の起動を設定できません: %1")
                   : tr("ログイン時の起動を解除できません: %1"))
            .arg(QString::fromUtf8(error.what()));
    }
}

} // namespace vantrope
