#include "platform/FolderOpener.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantrope {

namespace {

// The folder reaches xdg-open as "$1", never as shell text. The shell backgrounds xdg-open and
// exits at once, so the opener is adopted by init and never becomes our zombie, and the caller
// waits only for that short-lived shell.
constexpr const char* kScript = "xdg-open \"$1\" >/dev/null 2>&1 </dev/null &";
// As kScript, but a subshell waits for xdg-open and writes its exit status to descriptor 3,
// which the file manager does not inherit.
constexpr const char* kWatchedScript =
    "(xdg-open \"$1\" >/dev/null 2>&1 </dev/null 3>&-; echo $? >&3) &";

class SpawnSetup
{
public:
    SpawnSetup()
    {
        ::posix_spawnattr_init(&attributes_);
        ::posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

// statusFd: where the watched script writes xdg-open's exit status; -1 for none.
bool spawnOpener(const std::string& folder, int statusFd)
{
    SpawnSetup setup;

    // Our own session, default signal handling and no blocked signals, so the file manager
    // neither inherits the program's signal setup nor dies with its terminal.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&setup.attributes_, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes_, &all);
    ::posix_spawnattr_setflags(&setup.attributes_,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Sockets and files that the program has open must not live on in the file manager.
    if (statusFd >= 0)
        ::posix_spawn_file_actions_adddup2(&setup.actions_, statusFd, 3);
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions_, statusFd >= 0 ? 4 : 3);

    char shell[] = "sh";
    char option[] = "-c";
    std::string script = statusFd >= 0 ? kWatchedScript : kScript;
    std::string argument = folder;
    char* argv[] = {shell, option, script.data(), shell, argument.data(), nullptr};

    pid_t child = -1;
    if (::posix_spawn(&child, "/bin/sh", &setup.actions_, &setup.attributes_, argv, environ) != 0)
        return false;
    // With SIGCHLD ignored the kernel reaps the shell itself and waitpid reports ECHILD.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace

void openFolder(const std::string& folder)
{
    try {
        spawnOpener(folder, -1);
    } catch (...) {
        // Opening the folder is a courtesy; nothing about it may reach the caller.
    }
}

UniqueFd openWatched(const std::string& path)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    UniqueFd readEnd(ends[0]);
    const UniqueFd writeEnd(ends[1]);
    if (!spawnOpener(path, writeEnd.get()))
        return {};
    return readEnd;
}

std::optional<int> openerStatus(const std::string& written)
{
    if (written.empty() || written.back() != '\n')
        return std::nullopt;
    int status = 0;
    for (std::size_t i = 0; i + 1 < written.size(); ++i) {
        if (written[i] < '0' || written[i] > '9' || status > 1000)
            return std::nullopt;
        status = status * 10 + (written[i] - '0');
    }
    return written.size() > 1 ? std::optional<int>(status) : std::nullopt;
}

} // namespace vantrope
