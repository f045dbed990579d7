#pragma once

#include <filesystem>
#include <vector>

namespace vantrope {

// The script that sends a file manager's selection with this program, in the scripts folders
// of the file managers that have a scripts menu (Nautilus, Nemo, Caja). The menu shows the
// script under its file name.
class FileManagerScripts
{
public:
    // dataHome: $XDG_DATA_HOME or ~/.local/share; configHome: $XDG_CONFIG_HOME or ~/.config.
    FileManagerScripts(std::filesystem::path dataHome, std::filesystem::path configHome);
    // The folders of the user who runs the program, from the environment.
    static FileManagerScripts forUser();

    // The script as the package installs it, found from the program's own place
    // (PREFIX/bin/vantrope -> PREFIX/share/vantrope/send-with-vantrope).
    static std::filesystem::path packagedScript();

    // Where the script goes, one path per file manager.
    std::vector<std::filesystem::path> targets() const;
    // Whether every file manager has the script.
    bool installed() const;
    // Copies the script into every scripts folder, creating the folders, executable by the user.
    // Throws std::filesystem::filesystem_error.
    void install(const std::filesystem::path& script) const;
    // Removes the script from every scripts folder; a folder without it is left as it is.
    // Throws std::filesystem::filesystem_error.
    void remove() const;

private:
    std::filesystem::path dataHome_;
    std::filesystem::path configHome_;
};

} // namespace vantrope
