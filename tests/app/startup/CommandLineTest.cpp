/*
 * Runs a table of argument lists through parseCommandLine, which must turn each into an action,
 * absolute file names and an error text; the working folder is passed in, so the results do not
 * depend on where the tests run.
 */
#include "app/startup/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrope {
namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, ArgumentsBecomeAnActionAndAbsoluteFiles)
{
    struct Case
    {
        const char* name;
        // Without the program's own name: the first entry is already an option or a file.
        std::vector<std::string> arguments;
        // Empty means that there is none. That is an error only when a relative name needs it: "a"
        // fails, "/a" passes.
        const char* workingFolder;
        Action action;
        std::vector<std::string> files;
        const char* error;
    };
    // Files are expected only with Action::Run and an error text only with Action::UsageError.
    // Options count after a file too, so "a", "--help" gives Help and drops the file, and Help
    // beats Version although it comes second. After "--" a dash has no meaning: "-reverse" becomes
    // "/w/-reverse".
    const std::vector<Case> cases = {
        {"nothing: show the window", {}, "/home/u", Action::Run, {}, ""},
        {"--send alone: show the window", {"--send"}, "/home/u", Action::Run, {}, ""},
        {"relative and absolute, in order",
         {"--send", "b.txt", "/tmp/a.txt", "sub/c"},
         "/home/u",
         Action::Run,
         {"/home/u/b.txt", "/tmp/a.txt", "/home/u/sub/c"},
         ""},
        {"files without --send", {"x.bin"}, "/w", Action::Run, {"/w/x.bin"}, ""},
        {"names are bytes, not text", {"\xff\x81.bin"}, "/w", Action::Run, {"/w/\xff\x81.bin"}, ""},
        {"-- ends the options",
         {"--", "-reverse", "--help"},
         "/w",
         Action::Run,
         {"/w/-reverse", "/w/--help"},
         ""},
        {"a lone dash is a file", {"-"}, "/w", Action::Run, {"/w/-"}, ""},
        {"--help wins over files", {"a", "--help"}, "/w", Action::Help, {}, ""},
        {"-h", {"-h"}, "/w", Action::Help, {}, ""},
        {"--version", {"--version", "a"}, "/w", Action::Version, {}, ""},
        {"--help wins over --version", {"--version", "--help"}, "/w", Action::Help, {}, ""},
        {"an unknown option",
         {"a", "--bogus"},
         "/w",
         Action::UsageError,
         {},
         "unknown option: --bogus"},
        {"Qt's own options are not taken",
         {"-platform", "xcb"},
         "/w",
         Action::UsageError,
         {},
         "unknown option: -platform"},
        {"an empty name is not the working folder",
         {""},
         "/w",
         Action::UsageError,
         {},
         "an empty file name"},
        {"no working folder for a relative name",
         {"a"},
         "",
         Action::UsageError,
         {},
         "no working folder to find a in"},
        {"no working folder needed for an absolute name", {"/a"}, "", Action::Run, {"/a"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine command = parseCommandLine(c.arguments, c.workingFolder);
        EXPECT_EQ(command.action, c.action);
        EXPECT_EQ(command.files, c.files);
        EXPECT_EQ(command.error, c.error);
    }
}

} // namespace
} // namespace vantrope
