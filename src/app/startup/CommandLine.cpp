/*
 * Reads the argument list in one pass, without looking at the disk. Options count until "--",
 * other arguments become absolute paths, and the first bad argument ends the pass with a
 * UsageError, even after "--help". Files are kept for Run alone.
 */
#include "app/startup/CommandLine.h"

namespace vantrope {

const char* commandLineUsage()
{
    return "Usage: vantrope [--send] [--] [FILE|FOLDER...]\n"
           "  Without files, starts the program, or shows the window of the copy that runs.\n"
           "  With files, hands them to the copy that runs (starting one if none does), which\n"
           "  sends them as if they had been dropped onto its window.\n"
           "  --send     the files that follow are to be sent (the default)\n"
           "  --help     show this help\n"
           "  --version  show the version\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::filesystem::path& workingFolder)
{
    CommandLine command;
    // Works on command by reference, so files gathered before the bad argument are dropped from
    // the result too.
    auto fail = [&command](std::string error) {
        command.action = CommandLine::Action::UsageError;
        command.files.clear();
        command.error = std::move(error);
        return command;
    };

    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // A lone "-" fails the size test and is taken as a file name; after "--", so is "-x".
        if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--help" || argument == "-h") {
                command.action = CommandLine::Action::Help;
            } else if (argument == "--version") {
                // Help wins in either order: "--version --help" and "--help --version" both give
                // Help.
                if (command.action != CommandLine::Action::Help)
                    command.action = CommandLine::Action::Version;
            } else if (argument != "--send") {
                return fail("unknown option: " + argument);
            }
            continue;
        }
        // An empty name made absolute would be the working folder itself.
        if (argument.empty())
            return fail("an empty file name");
        const std::filesystem::path file(argument);
        if (file.is_absolute()) {
            command.files.push_back(argument);
        } else {
            if (workingFolder.empty())
                return fail("no working folder to find " + argument + " in");
            // Joined but not normalized: "../b" against "/home/u" gives "/home/u/../b".
            command.files.push_back((workingFolder / file).string());
        }
    }
    if (command.action != CommandLine::Action::Run)
        command.files.clear();
    return command;
}

} // namespace vantrope
