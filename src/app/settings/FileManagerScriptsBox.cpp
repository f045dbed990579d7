/*
 * Ties a check box to the script files in the file managers' folders. refresh() reads the disk
 * into installed_ and the tick; apply() compares the tick with that state, changes the folders and
 * records the result. Each call looks the folders up from the environment again, so only the two
 * flags carry over between calls.
 */
#include "app/settings/FileManagerScriptsBox.h"

#include "app/settings/FileManagerScripts.h"
#include "app/window/ErrorDisplay.h"
#include "platform/Exceptions.h"

#include <filesystem>
#include <system_error>

namespace vantrope {

namespace {

namespace fs = std::filesystem;

QString pathText(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The entry as the file managers' menus show it, in the program's language.
QString scriptName()
{
    return QString::fromStdString(FileManagerScripts::defaultScriptName());
}

} // namespace

FileManagerScriptsBox::FileManagerScriptsBox(QWidget* parent) : QCheckBox(parent)
{
    setObjectName(QStringLiteral("fileManagerScriptsBox"));
    setText(tr("ファイルマネージャーに「%1」を追加する").arg(scriptName()));
    setToolTip(tr("Nautilus、Nemo、Caja の右クリックメニュー「スクリプト」に「%1」を"
                  "入れます。外すと取り除きます。")
                   .arg(scriptName()));
}

void FileManagerScriptsBox::refresh()
{
    installed_ = FileManagerScripts::forUser().installed();
    partly_ = false;
    setChecked(installed_);
}

bool FileManagerScriptsBox::apply()
{
    const bool wanted = isChecked();
    // After a failure the tick alone proves nothing: if an install stops at the second folder and
    // the user then clears the box, wanted and installed_ are both false, yet remove() must still
    // run for the first folder.
    if (wanted == installed_ && !partly_)
        return true;
    bool applied = false;
    handleErrors([&] {
        const FileManagerScripts scripts = FileManagerScripts::forUser();
        const fs::path script = FileManagerScripts::packagedScript();
        std::error_code error;
        // Only an install needs the packaged script, so a removal works without it. With the error
        // code, a path that cannot be examined counts as not found instead of throwing.
        if (wanted && !fs::is_regular_file(script, error))
            throw Exception(tr("ファイルマネージャー用のスクリプト %1 が見つかりません")
                                .arg(pathText(script))
                                .toStdString());
        // Set before the first folder is touched, since install() and remove() go folder by folder
        // and can throw midway.
        partly_ = true;
        try {
            if (wanted)
                scripts.install(script);
            else
                scripts.remove();
        } catch (const fs::filesystem_error& error) {
            // A copy names the script and then its target: the place is the target.
            const fs::path& where = error.path2().empty() ? error.path1() : error.path2();
            const QString text = wanted ? tr("「%1」を %2 に置けません: %3")
                                        : tr("「%1」を %2 から取り除けません: %3");
            // Both forms of the text take the same three values, filled in together, so a % sign
            // in a path is not read as a placeholder.
            throw Exception(text.arg(scriptName(), pathText(where),
                                     QString::fromStdString(error.code().message()))
                                .toStdString());
        }
        installed_ = wanted;
        partly_ = false;
        applied = true;
    });
    return applied;
}

} // namespace vantrope
