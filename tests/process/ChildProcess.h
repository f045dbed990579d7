#pragma once

#include "platform/UniqueFd.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrope::test {

// A program started with posix_spawnp (argv[0] without a "/" is looked up in PATH), its stdout
// and, unless inherited, its stderr read through pipes. The destructor kills it if it still runs
// and reaps it. Shared by the tests and the benchmarks.
class ChildProcess
{
public:
    enum class StandardError {
        Pipe,    // read through readErrLine() and err()
        Inherit, // goes where this process's goes
    };

    enum class StandardInput {
        Inherit, // this process's
        Pipe,    // written through writeInput()
    };

    explicit ChildProcess(const std::vector<std::string>& argv,
                          StandardError standardError = StandardError::Pipe,
                          StandardInput standardInput = StandardInput::Inherit);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of stdout without its "\n"; nullopt at the end of the output or when none
    // is complete within timeout.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // The same for stderr.
    std::optional<std::string> readErrLine(std::chrono::milliseconds timeout);

    // Reads both outputs to their end and reaps the program. Its exit status, or -1 when it was
    // killed by a signal or is still running after timeout (it is then killed).
    int wait(std::chrono::milliseconds timeout);
    // The CPU time the program used, user and system, in seconds; known once wait() has reaped it.
    double cpuSeconds() const { return cpuSeconds_; }
    // Its peak resident memory in KiB; known once wait() has reaped it.
    long peakMemoryKiB() const { return peakMemoryKiB_; }

    void signal(int number);
    // Writes text to the program's standard input (StandardInput::Pipe); false when it cannot.
    bool writeInput(const std::string& text);

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    // Appends what is available on the open pipes to out_ and err_; false once the deadline
    // has passed.
    bool readSome(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    double cpuSeconds_ = 0;
    long peakMemoryKiB_ = 0;
    UniqueFd outPipe_;
    UniqueFd errPipe_;
    UniqueFd inPipe_;
    std::string out_;
    std::string err_;
    std::optional<std::string> nextLine(const std::string& text, std::size_t& start,
                                        const UniqueFd& pipe, std::chrono::milliseconds timeout);

    std::size_t lineStart_ = 0;
    std::size_t errLineStart_ = 0;
};

} // namespace vantrope::test
