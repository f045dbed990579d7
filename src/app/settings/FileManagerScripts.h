#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrope {

// The script that sends a file manager's selection with this program, in the scripts folders
// of the file managers that have a scripts menu (Nautilus, Nemo, Caja). The menu shows the
// script under its file name, which is in the program's language: a script installed under the
// name of another language (or of an older version) counts as installed, is replaced by an
// install and goes with a removal.
class FileManagerScripts
{
public:
    // dataHome: $XDG_DATA_HOME or ~/.local/share; configHome: $XDG_CONFIG_HOME or ~/.config.
    // scriptName: the menu entry's text; by default 「Vantrope で送る」 in the program's language.
    FileManagerScripts(std::filesystem::path dataHome, std::filesystem::path configHome,
                       std::string scriptName = defaultScriptName());
    // The folders of the user who runs the program, from the environment.
    static FileManagerScripts forUser();

    // The script as the package installs it, found from the program's own place
    // (PREFIX/bin/vantrope -> PREFIX/share/vantrope/send-with-vantrope).
    static std::filesystem::path packagedScript();

    static std::string defaultScriptName();

    // Where the script goes, one path per file manager.
    std::vector<std::filesystem::path> targets() const;
    // Whether every file manager has the script, under any of its names.
    bool installed() const;
    // Copies the script into every scripts folder, creating the folders, executable by the user,
    // and removes it there under its other names. Throws std::filesystem::filesystem_error.
    void install(const std::filesystem::path& script) const;
    // Removes the script, under each of its names, from every scripts folder; a folder without
    // it is left as it is. Throws std::filesystem::filesystem_error.
    void remove() const;

private:
    std::vector<std::filesystem::path> folders() const;
    // The names the script has had: this one, and those of the other languages.
    std::vector<std::string> names() const;
    static void removeFile(const std::filesystem::path& target);

    std::filesystem::path dataHome_;
    std::filesystem::path configHome_;
    std::string scriptName_;
};

} // namespace vantrope
