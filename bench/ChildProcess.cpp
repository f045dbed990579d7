/*
 * Runs a program, hands back its stdout line by line and reports the CPU time it used. The
 * constructor ties the child's stdout to a pipe, readLine() reads from it and wait() reaps the
 * child. pid_ is positive while a child is left to reap and -1 after wait(), so the destructor
 * kills only in the first case.
 */
#include "ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantrope::bench {

namespace {
double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}
} // namespace

Child::Child(const std::vector<std::string>& argv)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    out_.reset(out[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on stdout loses the close-on-exec flag, so it alone survives into the program.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int error = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end must be closed too, or readLine() would never see the end of the
    // output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

Child::~Child()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string Child::readLine()
{
    std::string line;
    char c;
    // One byte at a time, so nothing after the newline is taken from the pipe.
    while (::read(out_.get(), &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

double Child::wait()
{
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    // The pid is free for reuse once reaped, so the destructor must not kill it.
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a child failed");
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Child::signal(int number)
{
    ::kill(pid_, number);
}

} // namespace vantrope::bench
