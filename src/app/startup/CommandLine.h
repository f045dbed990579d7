#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrope {

// What a start of the program was asked to do.
struct CommandLine
{
    enum class Action {
        Run,        // start, or hand the files (if any) to the running copy
        Help,       // print the usage and end
        Version,    // print the version and end
        UsageError, // print the error and the usage on stderr, end with status 2
    };

    Action action = Action::Run;
    // Absolute, in the order given; empty: show the window.
    std::vector<std::string> files;
    std::string error;
};

// Reads the arguments after the program name. Relative file names are made absolute against
// workingFolder here, since the running copy that sends them has a working folder of its own;
// an empty workingFolder (the process has none) makes a relative name an error. File names are
// bytes, taken as they stand; "--" ends the options.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::filesystem::path& workingFolder);

const char* commandLineUsage();

} // namespace vantrope
