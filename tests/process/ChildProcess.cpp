/*
 * Starts a program with its standard output, and on request its standard error and input,
 * connected to pipes, and collects its output, exit status and resource use. The constructor
 * spawns it and keeps the parent's pipe ends. readSome moves whatever has arrived into two
 * buffers; the line readers and wait() all go through it, so waiting for one stream also drains
 * the other. wait() reaps the process and clears pid_, after which signal() and the destructor do
 * nothing to it.
 */
#include "ChildProcess.h"

#include "platform/SigpipeHeld.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantrope::test {

namespace {

// For example, 2 s and 500000 microseconds give 2.5.
double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct Pipe
{
    UniqueFd read;
    UniqueFd write;
};

Pipe makePipe()
{
    int fds[2];
    // Close-on-exec is set as the pipe is made, so a program started from another thread at that
    // moment cannot inherit an end. A stray copy of a write end would keep the reader from ever
    // seeing the end.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Ties the spawn actions to a scope, so they are released when the constructor throws as well.
class FileActions
{
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, StandardError standardError,
                           StandardInput standardInput)
{
    // The child's ends stay in these locals and close when the constructor returns. If the parent
    // kept the write end of the output, its reads would not reach an end even after the program
    // exits.
    Pipe out = makePipe();
    Pipe err;
    FileActions actions;
    // dup2 clears close-on-exec on the copies, so only these ends reach the program.
    ::posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO);
    if (standardError == StandardError::Pipe) {
        err = makePipe();
        ::posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO);
    }
    Pipe in;
    if (standardInput == StandardInput::Pipe) {
        in = makePipe();
        ::posix_spawn_file_actions_adddup2(actions.get(), in.read.get(), STDIN_FILENO);
    }

    // posix_spawnp wants a null-terminated array of non-const pointers. They point into argv,
    // which outlives the call.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int error = ::posix_spawnp(&pid_, args[0], actions.get(), nullptr, args.data(), environ);
    // The spawn call returns the error number directly and does not report through errno.
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    outPipe_ = std::move(out.read);
    errPipe_ = std::move(err.read);
    inPipe_ = std::move(in.write);
}

bool ChildProcess::writeInput(const std::string& text)
{
    // A program that has ended fails the write, rather than ending this process.
    const SigpipeHeld held;
    std::size_t done = 0;
    // A pipe may take only part of the text, so the loop goes on from where the last write
    // stopped. Without an input pipe nothing is written, and the result is true only for empty
    // text.
    while (inPipe_ && done < text.size()) {
        const ssize_t count = ::write(inPipe_.get(), text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return done == text.size();
}

ChildProcess::~ChildProcess()
{
    // A program nobody waited for is killed and reaped, so neither it nor a zombie is left behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// False means the time is up or poll failed. True only means the caller may look again; there may
// be no new data.
bool ChildProcess::readSome(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remainder is cut to whole milliseconds, so less than 1 ms counts as expired.
    if (left.count() <= 0)
        return false;
    pollfd waiting[2] = {{outPipe_.get(), POLLIN, 0}, {errPipe_.get(), POLLIN, 0}};
    const int ready = ::poll(waiting, 2, static_cast<int>(left.count()));
    // After an interrupted poll both revents are still 0, so the loop below reads nothing and the
    // caller tries again with the same deadline.
    if (ready < 0 && errno != EINTR)
        return false;
    UniqueFd* pipes[2] = {&outPipe_, &errPipe_};
    std::string* texts[2] = {&out_, &err_};
    for (int i = 0; i < 2; ++i) {
        // A pipe whose writer is gone may report only POLLHUP. It must be read all the same,
        // because the read returning 0 is what closes it here.
        if (!*pipes[i] || !(waiting[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[4096];
        const ssize_t count = ::read(pipes[i]->get(), buffer, sizeof buffer);
        if (count > 0)
            texts[i]->append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            pipes[i]->reset();
    }
    return true;
}

std::optional<std::string> ChildProcess::nextLine(const std::string& text, std::size_t& start,
                                                  const UniqueFd& pipe,
                                                  std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // With "a\nbc" and start 0 this returns "a" and moves start to 2; "bc" waits for its
        // newline. If the pipe ends first, the result is nullopt and the text stays in the buffer.
        const std::size_t end = text.find('\n', start);
        if (end != std::string::npos) {
            std::string line = text.substr(start, end - start);
            start = end + 1;
            return line;
        }
        // Checked only after the search, so lines already buffered are still returned once the
        // pipe has closed. text and pipe refer to members that readSome changes, so each round
        // sees the new state.
        if (!pipe || !readSome(deadline))
            return std::nullopt;
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    return nextLine(out_, lineStart_, outPipe_, timeout);
}

std::optional<std::string> ChildProcess::readErrLine(std::chrono::milliseconds timeout)
{
    return nextLine(err_, errLineStart_, errPipe_, timeout);
}

int ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Output is drained until both pipes end, before the process is reaped; a program blocked on a
    // full pipe would not exit.
    while (outPipe_ || errPipe_) {
        if (!readSome(deadline)) {
            ::kill(pid_, SIGKILL);
            break;
        }
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // The number may be reused by another process once reaped, so it must not be signalled again.
    pid_ = -1;
    cpuSeconds_ = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    peakMemoryKiB_ = usage.ru_maxrss;
    // A program ended by a signal gives -1, which includes one killed at the time limit above.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::signal(int number)
{
    if (pid_ > 0)
        ::kill(pid_, number);
}

} // namespace vantrope::test
