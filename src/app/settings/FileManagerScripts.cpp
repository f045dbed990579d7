#include "app/settings/FileManagerScripts.h"

#include "platform/ExecutablePath.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

namespace vantrope {

namespace {

namespace fs = std::filesystem;

// The menu entry's text in each language it has been installed under; the first is the source
// text that translations start from.
const char* const kScriptNames[] = {QT_TRANSLATE_NOOP("FileManagerScripts", "Vantrope で送る"),
                                    "Send with Vantrope"};

// An XDG base folder: the variable when it holds an absolute path, else the default in the home.
fs::path baseFolder(const char* variable, const char* underHome)
{
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / underHome;
}

} // namespace

FileManagerScripts::FileManagerScripts(fs::path dataHome, fs::path configHome,
                                       std::string scriptName)
    : dataHome_(std::move(dataHome)), configHome_(std::move(configHome)),
      scriptName_(std::move(scriptName))
{}

std::string FileManagerScripts::defaultScriptName()
{
    return QCoreApplication::translate("FileManagerScripts", kScriptNames[0]).toStdString();
}

FileManagerScripts FileManagerScripts::forUser()
{
    return FileManagerScripts(baseFolder("XDG_DATA_HOME", ".local/share"),
                              baseFolder("XDG_CONFIG_HOME", ".config"));
}

fs::path FileManagerScripts::packagedScript()
{
    return fs::path(executablePath()).parent_path().parent_path() / "share" / "vantrope" /
           "send-with-vantrope";
}

std::vector<fs::path> FileManagerScripts::folders() const
{
    return {dataHome_ / "nautilus" / "scripts", dataHome_ / "nemo" / "scripts",
            configHome_ / "caja" / "scripts"};
}

std::vector<std::string> FileManagerScripts::names() const
{
    std::vector<std::string> names{scriptName_};
    for (const char* name : kScriptNames)
        if (name != scriptName_)
            names.emplace_back(name);
    return names;
}

std::vector<fs::path> FileManagerScripts::targets() const
{
    std::vector<fs::path> targets;
    for (const fs::path& folder : folders())
        targets.push_back(folder / scriptName_);
    return targets;
}

bool FileManagerScripts::installed() const
{
    const std::vector<std::string> known = names();
    for (const fs::path& folder : folders())
        if (std::none_of(known.begin(), known.end(), [&](const std::string& name) {
                return fs::is_regular_file(folder / name);
            }))
            return false;
    return true;
}

void FileManagerScripts::install(const fs::path& script) const
{
    for (const fs::path& target : targets()) {
        fs::create_directories(target.parent_path());
        fs::copy_file(script, target, fs::copy_options::overwrite_existing);
        // The file managers list only executable scripts.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        // One entry in the menu, whatever language the script was installed in before.
        for (const std::string& name : names())
            if (name != scriptName_)
                removeFile(target.parent_path() / name);
    }
}

void FileManagerScripts::remove() const
{
    for (const fs::path& folder : folders())
        for (const std::string& name : names())
            removeFile(folder / name);
}

void FileManagerScripts::removeFile(const fs::path& target)
{
    std::error_code error;
    fs::remove(target, error);
    // A file where the scripts folder would be: there is no script to remove.
    if (error && error != std::errc::not_a_directory)
        throw fs::filesystem_error("cannot remove", target, error);
}

} // namespace vantrope
