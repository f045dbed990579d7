#pragma once

#include "platform/UniqueFd.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrope::bench {

// A program started with its stdout on a pipe that is read line by line; killed if it is still
// running when this goes.
class Child
{
public:
    // argv[0] is looked up in PATH; raises when the program cannot be started.
    explicit Child(const std::vector<std::string>& argv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line without its end; empty at the end of the output.
    std::string readLine();
    // Waits for the end: the CPU seconds it used, user and system. Raises unless it exited 0.
    double wait();
    void signal(int number);

private:
    pid_t pid_ = -1;
    UniqueFd out_;
};

} // namespace vantrope::bench
