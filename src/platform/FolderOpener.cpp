#include "platform/FolderOpener.h"

#include <cerrno>
#include <csignal>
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

void spawnOpener(const std::string& folder)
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
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions_, STDERR_FILENO + 1);

    char shell[] = "sh";
    char option[] = "-c";
    std::string script = kScript;
    std::string argument = folder;
    char* argv[] = {shell, option, script.data(), shell, argument.data(), nullptr};

    pid_t child = -1;
    if (::posix_spawn(&child, "/bin/sh", &setup.actions_, &setup.attributes_, argv, environ) != 0)
        return;
    // With SIGCHLD ignored the kernel reaps the shell itself and waitpid reports ECHILD.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

void openFolder(const std::string& folder)
{
    try {
        spawnOpener(folder);
    } catch (...) {
        // Opening the folder is a courtesy; nothing about it may reach the caller.
    }
}

} // namespace vantrope
