/*
 * Finds the settings file by looking beside the executable first and in the user's config folder
 * second. Nothing is remembered between calls, so two calls can give different answers if a file
 * appears or goes in between; code that needs the path and the portable flag together should take
 * both from one result.
 */
#include "config/SettingsLocation.h"

#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrope {

namespace {

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // Services and su -c may start the program without HOME.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 does not mean the user was found: with no matching record, found stays null.
    // The folder's text lies in buffer and is copied into the returned string before buffer is
    // freed.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    throw Exception("HOME is not set and the user has no home folder");
}

} // namespace

std::string userConfigFolder()
{
    // The XDG rules ignore a relative path here.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return config;
    return homeFolder() + "/.config";
}

namespace {

bool exists(const std::string& path)
{
    struct stat status
    {
    };
    // Any failure of stat counts as missing, including a folder that may not be searched.
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

std::string portableSettingsPath()
{
    // "/opt/v1.2/tool" keeps its whole name, as its last dot comes before the last slash, and
    // gives "/opt/v1.2/tool.ini"; "/opt/tool.bin" gives "/opt/tool.ini".
    std::string path = executablePath();
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // A dot in a folder name is no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path + ".ini";
}

SettingsLocation settingsLocation()
{
    std::string portable = portableSettingsPath();
    // Returning here keeps portable use independent of a home folder, whose lookup below can
    // throw.
    if (exists(portable))
        return {std::move(portable), true};
    return {userConfigFolder() + "/vantrope/vantrope.ini", false};
}

std::string settingsFilePath()
{
    return settingsLocation().path;
}

bool settingsFileExists()
{
    return exists(settingsLocation().path);
}

void createSettingsFolder(const std::string& settingsPath)
{
    std::size_t end = settingsPath.rfind('/');
    if (end == std::string::npos || end == 0)
        return;
    const std::string folder = settingsPath.substr(0, end);
    // Creates from the top down, since mkdir makes one level at a time. For "/home/u/.config" it
    // tries "/home", "/home/u" and, once no slash is left and at is npos, the whole path. Starting
    // at 1 skips the root.
    for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        // A level that exists already is passed over with its mode unchanged.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw Exception(part + ": " + systemErrorText(errno));
        if (at == std::string::npos)
            break;
    }
}

} // namespace vantrope
