/*
 * Puts a packaged script into the scripts folders of three file managers, checks for it there and
 * takes it away again. All three operations walk the list from targets, so a path changed there
 * changes for each of them. The base folders come from the environment through forUser or directly
 * from the caller.
 */
#include "app/FileManagerScripts.h"

#include "platform/ExecutablePath.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace vantrope {

namespace {

namespace fs = std::filesystem;

// The menu entry's text.
const char* const kScriptName = "Vantrope で送る";

// An XDG base folder: the variable when it holds an absolute path, else the default in the home.
fs::path baseFolder(const char* variable, const char* underHome)
{
    // An empty or relative value fails the test for a leading slash and falls through to the
    // default.
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / underHome;
}

} // namespace

FileManagerScripts::FileManagerScripts(fs::path dataHome, fs::path configHome)
    : dataHome_(std::move(dataHome)), configHome_(std::move(configHome))
{}

FileManagerScripts FileManagerScripts::forUser()
{
    return FileManagerScripts(baseFolder("XDG_DATA_HOME", ".local/share"),
                              baseFolder("XDG_CONFIG_HOME", ".config"));
}

fs::path FileManagerScripts::packagedScript()
{
    // The first parent_path drops the program's name and the second its folder, leaving the
    // prefix.
    return fs::path(executablePath()).parent_path().parent_path() / "share" / "vantrope" /
           "send-with-vantrope";
}

std::vector<fs::path> FileManagerScripts::targets() const
{
    return {dataHome_ / "nautilus" / "scripts" / kScriptName,
            dataHome_ / "nemo" / "scripts" / kScriptName,
            configHome_ / "caja" / "scripts" / kScriptName};
}

bool FileManagerScripts::installed() const
{
    // One missing copy is enough for false, so a partial installation counts as not installed.
    for (const fs::path& target : targets())
        if (!fs::is_regular_file(target))
            return false;
    return true;
}

void FileManagerScripts::install(const fs::path& script) const
{
    for (const fs::path& target : targets()) {
        fs::create_directories(target.parent_path());
        // Overwriting lets a repeated install refresh older copies; a failure throws and leaves
        // the targets already written in place.
        fs::copy_file(script, target, fs::copy_options::overwrite_existing);
        // The file managers list only executable scripts.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    }
}

void FileManagerScripts::remove() const
{
    for (const fs::path& target : targets()) {
        std::error_code error;
        // A target that does not exist sets no error, so removing twice is harmless.
        fs::remove(target, error);
        // A file where the scripts folder would be: there is no script to remove.
        if (error && error != std::errc::not_a_directory)
            throw fs::filesystem_error("cannot remove", target, error);
    }
}

} // namespace vantrope
